#pragma once

#include "wsclient/values/wsvalue.h"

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

// What is wrong with the UTF-8 sequence that starts at a byte of 80 hex or above.
enum class Utf8Fault { None, InvalidStart, Truncated, InvalidContinuation };

// Checks the sequence at p (available bytes from p on), where encoded surrogates count as well-formed
// (they stand for lone surrogates); on success length is its length in bytes. Continuation bytes are
// checked in order, so a bad one before the end of the data is reported as such.
inline Utf8Fault checkUtf8Sequence(const unsigned char *p, std::size_t available, int &length) {
  const unsigned char b = *p;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0)
      lo = 0xA0;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0)
      lo = 0x90;
    if (b == 0xF4)
      hi = 0x8F;
  } else {
    return Utf8Fault::InvalidStart;
  }
  for (int k = 1; k < length; ++k) {
    if (static_cast<std::size_t>(k) >= available)
      return Utf8Fault::Truncated;
    const unsigned char c = p[k];
    if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80)
      return Utf8Fault::InvalidContinuation;
  }
  return Utf8Fault::None;
}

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
