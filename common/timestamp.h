#pragma once

#include <ctime>
#include <string>

// The time as strftime writes it with format, in UTC or in the local time zone.
inline std::string formatTime(std::time_t time, const char *format, bool utc) {
  std::tm parts{};
#ifdef _WIN32
  utc ? gmtime_s(&parts, &time) : localtime_s(&parts, &time);
#else
  utc ? gmtime_r(&time, &parts) : localtime_r(&time, &parts);
#endif
  char text[64];
  // Callers pass literal formats; the compiler cannot see them through the parameter.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const std::size_t length = std::strftime(text, sizeof text, format, &parts);
#pragma GCC diagnostic pop
  return std::string(text, length);
}
