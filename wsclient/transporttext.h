#pragma once

#include "common/printable.h"

#include <string>

// Small text helpers of the transport's descriptions and header lines; callers use wsclient/transport.h.
namespace transport {

// Descriptions are shown on one line; curl's texts may end with a line break.
inline std::string oneLine(std::string text) {
  for (char &c : text)
    if (c == '\n' || c == '\r' || c == '\t')
      c = ' ';
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

inline std::string lower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

inline std::string trim(const std::string &text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Addresses and Location values may come from a server: control characters are escaped.
inline std::string quoted(const std::string &text) { return "\"" + printableText(text) + "\""; }

} // namespace transport
