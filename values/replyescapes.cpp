/*
 * Decodes one backslash escape of a JSON string into UTF-8, and builds the error for a given place
 * in the document. A bad escape is handed back as a fault with its place, which is the kind of
 * pointer failAt takes; failAt then rescans the document from its start, so position counting
 * costs nothing until a failure.
 */
#include "values/replyescapes.h"

#include "common/failure.h"
#include "values/wsvalue.h"

#include <cstddef>

namespace replyreading {

void failAt(std::string_view document, const char *at, const std::string &what, const std::string &whatTurkish) {
  std::size_t line = 1, chars = 0, col0 = 0;
  for (const char *q = document.data(); q < at; ++q) {
    auto b = static_cast<unsigned char>(*q);
    // Continuation bytes are skipped, so the counts are of code points.
    if ((b & 0xC0) == 0x80)
      continue;
    ++chars;
    if (b == '\n') {
      ++line;
      col0 = chars;
    }
  }
  const std::string column = std::to_string(chars - col0 + 1);
  throw WsFailure(what + ": line " + std::to_string(line) + " column " + column + " (char " + std::to_string(chars) +
                      ")",
                  "Cevap JSON olarak okunamadı, satır " + std::to_string(line) + ", sütun " + column + " (karakter " +
                      std::to_string(chars) + "): " + whatTurkish + ".");
}

namespace {

// Gives -1 when fewer than four bytes are left or one is not a hex digit.
int hex4(const char *q, const char *end) {
  if (end - q < 4)
    return -1;
  int v = 0;
  for (int k = 0; k < 4; ++k) {
    char c = q[k];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0)
      return -1;
    v = v * 16 + d;
  }
  return v;
}

} // namespace

EscapeRead appendEscape(const char *escape, const char *end, std::string &out) {
  const char *p = escape + 2;
  switch (escape[1]) {
  case '"':
    out.push_back('"');
    break;
  case '\\':
    out.push_back('\\');
    break;
  case '/':
    out.push_back('/');
    break;
  case 'b':
    out.push_back('\b');
    break;
  case 'f':
    out.push_back('\f');
    break;
  case 'n':
    out.push_back('\n');
    break;
  case 'r':
    out.push_back('\r');
    break;
  case 't':
    out.push_back('\t');
    break;
  case 'u': {
    const int u = hex4(p, end);
    if (u < 0)
      return {p, EscapeFault::BadUnicode, escape};
    p += 4;
    auto c = static_cast<char32_t>(u);
    // A second escape that is not a low surrogate is left unread for the caller, and the high one
    // is written alone; a malformed one is a fault at its own backslash.
    if (c >= 0xD800 && c <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
      const int u2 = hex4(p + 2, end);
      if (u2 < 0)
        return {p, EscapeFault::BadUnicode, p};
      if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(u2) - 0xDC00);
        p += 6;
      }
    }
    appendUtf8(out, c);
    break;
  }
  default:
    return {p, EscapeFault::BadEscape, escape};
  }
  return {p, EscapeFault::None, nullptr};
}

} // namespace replyreading
