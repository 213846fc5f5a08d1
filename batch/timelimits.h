#pragma once

#include <optional>

// How long an exchange of orvws run may take. Nobody watches an unattended run, so a server that drips
// its reply must not hold it for ever: without --timeout and the setting "zamansiniri", each exchange
// is stopped after this many seconds.
inline constexpr double kDefaultTimeoutSeconds = 600;

// Whole milliseconds for a number of seconds, rounded up and kept within what a limit needs.
long long millisecondsOf(double seconds);

// The whole-exchange limit in milliseconds (0: none): --timeout when given (0: none), else the
// setting's seconds (0: none), else kDefaultTimeoutSeconds.
long long exchangeLimitMs(std::optional<double> timeoutOption, std::optional<int> settingSeconds);

// The limit of one template's exchange: --max-time stops it too, when it comes first.
struct RunLimit {
  long long deadlineMs = 0; // 0: none
  bool isMaxTime = false;   // the limit is the one of --max-time
};
RunLimit runLimit(long long exchangeLimitMs, std::optional<double> maxSeconds);
