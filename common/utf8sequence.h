#pragma once

#include <cstddef>
#include <string_view>

// What is wrong with the UTF-8 sequence that starts at a byte of 80 hex or above.
enum class Utf8Fault { None, InvalidStart, Truncated, InvalidContinuation };

// Checks the sequence at p (available bytes from p on), where encoded surrogates count as well-formed
// (they stand for lone surrogates); on success length is its length in bytes. Continuation bytes are
// checked in order, so a bad one before the end of the data is reported as such. On a fault, *goodPrefix
// (when given) is the number of bytes before the one that broke the sequence: the maximal part that one
// replacement character stands for.
inline Utf8Fault checkUtf8Sequence(const unsigned char *p, std::size_t available, int &length,
                                   int *goodPrefix = nullptr) {
  if (goodPrefix)
    *goodPrefix = 1;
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
    if (goodPrefix)
      *goodPrefix = k;
    if (static_cast<std::size_t>(k) >= available)
      return Utf8Fault::Truncated;
    const unsigned char c = p[k];
    if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80)
      return Utf8Fault::InvalidContinuation;
  }
  return Utf8Fault::None;
}

// True when the whole text is well-formed UTF-8.
inline bool isWellFormedUtf8(std::string_view text) {
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    if (checkUtf8Sequence(p + i, text.size() - i, length) != Utf8Fault::None)
      return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}
