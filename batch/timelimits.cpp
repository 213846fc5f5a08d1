/*
 * Converts time limits to whole milliseconds and picks the one that governs an exchange.
 */
#include "batch/timelimits.h"

#include <cmath>

long long millisecondsOf(double seconds) {
  constexpr double kLongest = 1e12; // some thirty years
  const double ms = std::ceil(seconds * 1000);
  // 0.0002 s becomes 1, since 0 would mean no limit; the cap comes before the cast, which is
  // undefined for values too large for long long.
  return ms < 1 ? 1 : ms > kLongest ? static_cast<long long>(kLongest) : static_cast<long long>(ms);
}

long long exchangeLimitMs(std::optional<double> timeoutOption, std::optional<int> settingSeconds) {
  if (timeoutOption)
    return *timeoutOption > 0 ? millisecondsOf(*timeoutOption) : 0;
  if (settingSeconds)
    return *settingSeconds > 0 ? millisecondsOf(*settingSeconds) : 0;
  return millisecondsOf(kDefaultTimeoutSeconds);
}

RunLimit runLimit(long long exchangeLimitMs, std::optional<double> maxSeconds) {
  if (!maxSeconds)
    return {exchangeLimitMs, false};
  const long long maxTimeMs = millisecondsOf(*maxSeconds);
  // On a tie --max-time counts as the limit.
  if (exchangeLimitMs > 0 && exchangeLimitMs < maxTimeMs)
    return {exchangeLimitMs, false};
  return {maxTimeMs, true};
}
