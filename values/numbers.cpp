/*
 * Turns decimal text into a double; only when the standard parser reports a result out of range is
 * the text scanned again, to choose signed infinity or signed zero.
 */
#include "values/valuetext.h"

#include <charconv>
#include <limits>

double decimalToDouble(std::string_view number) {
  const char *b = number.data(), *e = number.data() + number.size();
  double d = 0;
  auto res = std::from_chars(b, e, d);
  if (res.ec != std::errc::result_out_of_range)
    return d;
  bool neg = *b == '-';
  // Out of range: overflow or underflow, told apart by the position of the first significant digit.
  long long pointPos = 0, firstSig = 0, idx = 0;
  bool seenSig = false, afterPoint = false;
  const char *q = b + neg;
  for (; q != e && *q != 'e' && *q != 'E'; ++q) {
    if (*q == '.') {
      afterPoint = true;
      continue;
    }
    if (!afterPoint)
      ++pointPos;
    if (!seenSig && *q != '0') {
      seenSig = true;
      firstSig = idx;
    }
    ++idx;
  }
  long long exp = 0;
  if (q != e) {
    ++q;
    bool eneg = *q == '-';
    if (*q == '+' || *q == '-')
      ++q;
    // Stops growing at nine digits, so a long exponent cannot overflow.
    for (; q != e; ++q)
      exp = exp < 100000000 ? exp * 10 + (*q - '0') : exp;
    if (eneg)
      exp = -exp;
  }
  // 1e400 gives 1 - 0 + 400 = 401, so infinity; 0.001e-400 gives 1 - 3 - 400 = -402, so zero.
  double mag = seenSig && pointPos - firstSig + exp > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return neg ? -mag : mag;
}
