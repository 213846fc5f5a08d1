// The escapes of the request notation's strings: \n and the other one-letter escapes, \x, \u and \U,
// octal escapes, and \N{...} character names (Unicode names, their aliases and corrections).
#include "values/notationinternal.h"

#include "common/printable.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <unicode/uchar.h>

namespace notation {

namespace {

// The code of a one-letter escape (\a \b \f \n \r \t \v), or -1.
int letterEscape(char32_t e) {
  switch (e) {
  case 'a':
    return 7;
  case 'b':
    return 8;
  case 'f':
    return 12;
  case 'n':
    return 10;
  case 'r':
    return 13;
  case 't':
    return 9;
  case 'v':
    return 11;
  default:
    return -1;
  }
}

// The character of a \N{...} escape.
char32_t lookupName(std::string_view name, int line) {
  std::string upper;
  for (char c : name) {
    // Unicode names hold only ASCII letters, digits, spaces and hyphens, so a longer character
    // already means the name is unknown.
    if (static_cast<unsigned char>(c) >= 0x80)
      failAt(line, "unknown Unicode character name", "bilinmeyen Unicode karakter adı");
    char a = static_cast<char>(c);
    // Only a to z are shifted, whatever the locale, so \N{bullet} and \N{BULLET} ask for the same
    // name.
    upper.push_back(a >= 'a' && a <= 'z' ? static_cast<char>(a - 32) : a);
  }
  // ICU knows the corrections among the aliases only; the table has them all.
  struct Alias {
    const char *name;
    char32_t code;
  };
  static const Alias aliases[] = {
#include "values/namealiases.inc"
  };
  // The binary search needs the table sorted by name in byte order. It stops at the first alias
  // not less than the name, which may be a different one, hence the comparison that follows.
  auto found = std::lower_bound(std::begin(aliases), std::end(aliases), upper,
                                [](const Alias &a, const std::string &n) { return n.compare(a.name) > 0; });
  if (found != std::end(aliases) && upper == found->name)
    return found->code;
  for (UCharNameChoice choice : {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS, U_EXTENDED_CHAR_NAME}) {
    // Set anew for each choice: ICU functions return at once when handed a status that already
    // holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    UChar32 c = u_charFromName(choice, upper.c_str(), &status);
    if (U_SUCCESS(status) && c >= 0)
      return static_cast<char32_t>(c);
  }
  failAt(line, "unknown Unicode character name '" + printableText(upper) + "'",
         "bilinmeyen Unicode karakter adı '" + printableText(upper) + "'");
}

} // namespace

// One pass over the bytes. Each escape leaves i on the last byte it used and the loop's ++i steps
// past it. Comparing single bytes is enough, since no byte of a longer UTF-8 character equals a
// backslash or a line break. The old contents of out are dropped, so the caller can reuse one
// buffer.
void decodeTextEscapes(std::string_view b, int line, std::string &out) {
  out.clear();
  for (std::size_t i = 0; i < b.size(); ++i) {
    char32_t c = static_cast<unsigned char>(b[i]);
    // Counted so that a failure names the line of the escape itself, not that of the opening
    // quote.
    if (c == '\n')
      ++line;
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char32_t e = static_cast<unsigned char>(b[++i]); // a backslash is never last in a body
    if (const int code = letterEscape(e); code >= 0) {
      out.push_back(static_cast<char>(code));
      continue;
    }
    switch (e) {
    // A backslash before a line break removes both and joins the lines, but the break still
    // counts.
    case '\n':
      ++line;
      break;
    case '\\':
    case '\'':
    case '"':
      out.push_back(static_cast<char>(e));
      break;
    case 'x':
    case 'u':
    case 'U': {
      int count = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      char32_t v = 0;
      for (int k = 1; k <= count; ++k) {
        // A digit missing at the end of the body counts as 99, so it fails the same test as a
        // character that is no hex digit.
        int d = i + k < b.size() ? digitValue(static_cast<unsigned char>(b[i + k])) : 99;
        if (d >= 16)
          failAt(line, std::string("truncated \\") + static_cast<char>(e) + " escape",
                 std::string("eksik \\") + static_cast<char>(e) + " kaçış dizisi");
        v = v * 16 + static_cast<char32_t>(d);
      }
      // Only \U can get here: two or four hex digits give at most FFFF. Eight digits still fit the
      // 32 bits of v.
      if (v > 0x10FFFF)
        failAt(line, "\\U escape beyond 10FFFF", "\\U kaçış dizisi 10FFFF sınırını aşıyor");
      appendUtf8(out, v);
      i += static_cast<std::size_t>(count);
      break;
    }
    case 'N': {
      // i stands on the N, so the name starts at i + 2. A brace found right there means an empty
      // name.
      std::size_t close = i + 1 < b.size() && b[i + 1] == '{' ? b.find('}', i + 2) : std::string_view::npos;
      if (close == std::string_view::npos || close == i + 2)
        failAt(line, "malformed \\N character escape", "hatalı \\N{...} kaçış dizisi");
      appendUtf8(out, lookupName(b.substr(i + 2, close - i - 2), line));
      i = close;
      break;
    }
    default:
      // One to three octal digits: \101 gives 1, then 8, then 65, the letter A. The highest, \777,
      // is 511 and becomes one character of two UTF-8 bytes.
      if (e >= '0' && e <= '7') {
        char32_t v = e - '0';
        for (int k = 0; k < 2 && i + 1 < b.size() && b[i + 1] >= '0' && b[i + 1] <= '7'; ++k)
          v = v * 8 + (b[++i] - '0');
        appendUtf8(out, v);
      } else {
        out.push_back('\\');
        out.push_back(static_cast<char>(e)); // the rest of a longer character follows as it is
      }
    }
  }
}

std::string decodeBytesEscapes(std::string_view b, bool raw, int line) {
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    char32_t c = static_cast<unsigned char>(b[i]);
    if (c >= 0x80)
      failAt(line, "bytes can hold only ASCII characters", "bayt dizisi yalnız ASCII karakter içerebilir");
    if (c == '\n')
      ++line;
    // A raw body still goes through the loop, because the ASCII check above holds for it too.
    if (c != '\\' || raw) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char32_t e = static_cast<unsigned char>(b[++i]);
    if (e >= 0x80)
      failAt(line, "bytes can hold only ASCII characters", "bayt dizisi yalnız ASCII karakter içerebilir");
    if (const int code = letterEscape(e); code >= 0) {
      out.push_back(static_cast<char>(code));
      continue;
    }
    switch (e) {
    case '\n':
      ++line;
      break;
    case '\\':
    case '\'':
    case '"':
      out.push_back(static_cast<char>(e));
      break;
    case 'x': {
      int hi = i + 1 < b.size() ? digitValue(static_cast<unsigned char>(b[i + 1])) : 99,
          lo = i + 2 < b.size() ? digitValue(static_cast<unsigned char>(b[i + 2])) : 99;
      if (hi >= 16 || lo >= 16)
        failAt(line, "truncated \\x escape", "eksik \\x kaçış dizisi");
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
      break;
    }
    default:
      if (e >= '0' && e <= '7') {
        unsigned v = e - '0';
        for (int k = 0; k < 2 && i + 1 < b.size() && b[i + 1] >= '0' && b[i + 1] <= '7'; ++k)
          v = v * 8 + (b[++i] - '0');
        // Three octal digits can exceed a byte, and only the low eight bits are kept: \777 is 511
        // and gives 255.
        out.push_back(static_cast<char>(v & 0xFF));
      } else {
        out.push_back('\\');
        out.push_back(static_cast<char>(e));
      }
    }
  }
  return out;
}

} // namespace notation
