#pragma once

#include "common/hexdigits.h"
#include "common/utf8sequence.h"

#include <cstddef>
#include <string>
#include <string_view>

// Text that came from a server or a file (a reason phrase, a Location value, a word of a template),
// made safe for a terminal or a pane: control characters (below space, DEL, and the C1 controls
// 80-9F hex, which terminals take as escape sequences too) become "\xNN" or "\u00NN", bytes that are
// not UTF-8 become "\xNN", and only the first maxChars characters are kept, followed by "…" when more
// followed. Everything else, Turkish letters included, stays as it is.
inline std::string printableText(std::string_view text, std::size_t maxChars = 200) {
  std::string out;
  std::size_t shown = 0;
  std::size_t i = 0;
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  auto escapeByte = [&](unsigned char b) {
    out += "\\x";
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  };
  while (i < text.size()) {
    if (shown == maxChars) {
      out += "…";
      break;
    }
    ++shown;
    const unsigned char b = p[i];
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F)
        escapeByte(b);
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    int length = 0;
    if (checkUtf8Sequence(p + i, text.size() - i, length) != Utf8Fault::None ||
        (b == 0xED && p[i + 1] >= 0xA0)) { // an encoded surrogate cannot be shown either
      escapeByte(b);
      ++i;
      continue;
    }
    if (b == 0xC2 && p[i + 1] < 0xA0) { // C1 control
      out += "\\u00";
      out += kHexDigits[p[i + 1] >> 4];
      out += kHexDigits[p[i + 1] & 15];
    } else {
      out.append(text.substr(i, static_cast<std::size_t>(length)));
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}
