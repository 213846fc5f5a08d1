#pragma once

#include "common/utf8sequence.h"
#include "values/wsvalue.h"

#include <cstddef>
#include <string>

// Small text helpers shared by the writer, the reader and the layout.

// Printable in the quoted form: not a control, format, surrogate, private-use, unassigned or
// separator character (the ordinary space is printable).
bool isPrintableChar(char32_t c);

// "a set", "bytes", "a complex number", ... for failure descriptions.
std::string kindDescription(const WsValue &v);
// "küme", "bayt dizisi", "karmaşık sayı", ... for the Turkish texts the window shows.
std::string kindDescriptionTurkish(const WsValue &v);
// Appends the decimal digits of an integer; false when they would be more than 4300.
bool appendIntegerDigits(std::string &out, const WsValue &v);
// The nearest double to a decimal number (digits, optional "." and fraction, optional exponent, optional
// leading minus); beyond the range of doubles, an infinity or zero of the right sign.
double decimalToDouble(std::string_view number);

// The next code point of well-formed UTF-8 (encoded surrogates included); advances p.
inline char32_t nextCodePoint(const char *&p) {
  auto b = static_cast<unsigned char>(*p);
  if (b < 0x80) {
    ++p;
    return b;
  }
  int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  char32_t c = b & (0x7F >> len);
  for (int k = 1; k < len; ++k)
    c = (c << 6) | (static_cast<unsigned char>(p[k]) & 0x3F);
  p += len;
  return c;
}
