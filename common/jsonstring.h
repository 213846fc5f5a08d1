#pragma once

#include "common/hexdigits.h"

#include <cstddef>
#include <string>
#include <string_view>

// Appends a text as a JSON string, quotes included: '"' and '\' escaped, line feed, tab and carriage
// return as \n, \t and \r, the other control characters as \u00XX (lowercase digits); every other byte
// as it is, so that UTF-8 passes through unchanged. Runs of plain bytes are copied at once.
inline void appendJsonString(std::string &out, std::string_view text) {
  out += '"';
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\')
      continue;
    out.append(text.data() + plainFrom, i - plainFrom);
    plainFrom = i + 1;
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      out += "\\u00";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    }
  }
  out.append(text.data() + plainFrom, text.size() - plainFrom);
  out += '"';
}
