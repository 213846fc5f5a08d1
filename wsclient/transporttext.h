#pragma once

#include "common/asciitext.h"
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

// Addresses and Location values may come from a server: control characters are escaped.
inline std::string quoted(const std::string &text) { return "\"" + printableText(text) + "\""; }

} // namespace transport
