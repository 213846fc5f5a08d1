// The encoding of a reply: told from its first bytes, UTF-16 and UTF-32 decoded into UTF-8, UTF-8
// checked.
#include "values/replyencoding.h"

#include "common/failure.h"
#include "common/hexdigits.h"
#include "common/utf8sequence.h"
#include "values/wsvalue.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::string byteHex(unsigned char b) {
  std::string s = "0x";
  s.push_back(kHexDigits[b >> 4]);
  s.push_back(kHexDigits[b & 15]);
  return s;
}

[[noreturn]] void decodeFailure(const char *encoding, std::size_t pos, unsigned char byte, const char *reason,
                                const char *reasonTurkish) {
  throw WsFailure("cannot decode the reply as " + std::string(encoding) + ": byte " + byteHex(byte) + " at position " +
                      std::to_string(pos) + ": " + reason,
                  "Cevap " + std::string(encoding) + " olarak çözülemedi: " + byteHex(byte) + " baytı (konum " +
                      std::to_string(pos) + ") " + reasonTurkish + ".");
}

// UTF-16 or UTF-32 into UTF-8 (lone surrogates as three-byte sequences).
std::string decodeWide(std::string_view s, std::size_t offset, int unit, bool bigEndian) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  std::size_t n = s.size();
  const char *name = unit == 2 ? (bigEndian ? "UTF-16-BE" : "UTF-16-LE") : (bigEndian ? "UTF-32-BE" : "UTF-32-LE");
  // Puts one unit together from its bytes, highest first; little-endian units are walked from
  // their last byte, so 41 00 reads as 0x0041.
  auto read = [&](std::size_t i) -> char32_t {
    char32_t v = 0;
    for (int k = 0; k < unit; ++k)
      v = (v << 8) | p[i + (bigEndian ? k : unit - 1 - k)];
    return v;
  };
  std::string out;
  out.reserve(n / static_cast<std::size_t>(unit) + 16);
  std::size_t i = 0;
  for (; i + static_cast<std::size_t>(unit) <= n; i += static_cast<std::size_t>(unit)) {
    char32_t c = read(i);
    // A high surrogate joins the next unit only when that is a low one: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600. Otherwise it is written alone and the next unit is read on its
    // own. The length test keeps the second read inside the text.
    if (unit == 2 && c >= 0xD800 && c <= 0xDBFF && i + 4 <= n) {
      char32_t c2 = read(i + 2);
      if (c2 >= 0xDC00 && c2 <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (c2 - 0xDC00);
        i += 2;
      }
    }
    // Only UTF-32 can fail here, as a UTF-16 pair ends at 10FFFF. The byte named is the unit's
    // first in the reply, whichever the byte order.
    if (c > 0x10FFFF)
      decodeFailure(name, offset + i, p[i], "code point not in range(0x110000)",
                    "ile başlayan kod noktası 10FFFF sınırını aşıyor");
    appendUtf8(out, c);
  }
  // Fewer bytes than one unit are left over, which the loop does not read.
  if (i < n)
    decodeFailure(name, offset + i, p[i], "truncated data", "ile başlayan karakter yarıda kalmış");
  return out;
}

} // namespace

namespace replyencoding {

// Checks UTF-8 where encoded surrogates are allowed (they stand for lone surrogates).
void validateUtf8(std::string_view s, std::size_t offset) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  std::size_t n = s.size(), i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time.
    while (i + 8 <= n) {
      // Copied because p + i may not be aligned for a 64-bit read. The mask tests the top bit of
      // each byte, so byte order does not matter.
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ULL)
        break;
      i += 8;
    }
    if (i >= n)
      break;
    unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int len = 0;
    // decodeFailure does not return, so the fault cases cannot fall into one another.
    switch (checkUtf8Sequence(p + i, n - i, len)) {
    case Utf8Fault::None:
      break;
    case Utf8Fault::InvalidStart:
      decodeFailure("UTF-8", offset + i, b, "invalid start byte", "geçerli bir başlangıç baytı değil");
    case Utf8Fault::Truncated:
      decodeFailure("UTF-8", offset + i, b, "unexpected end of data", "ile başlayan dizi yarıda kalmış");
    case Utf8Fault::InvalidContinuation:
      decodeFailure("UTF-8", offset + i, b, "invalid continuation byte", "ile başlayan dizinin devam baytı geçersiz");
    }
    i += static_cast<std::size_t>(len);
  }
}

ReplyUtf8 replyAsUtf8(std::string_view bytes, std::string &decoded) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  using namespace std::string_view_literals;
  std::size_t n = bytes.size();
  // The sv suffix keeps the zero bytes, at which a plain literal would end. Both UTF-32 marks are
  // tried before the UTF-16 ones, because FF FE 00 00 also starts with FF FE.
  if (starts("\x00\x00\xFE\xFF"sv)) {
    decoded = decodeWide(bytes.substr(4), 4, 4, true);
    return {decoded};
  }
  if (starts("\xFF\xFE\x00\x00"sv)) {
    decoded = decodeWide(bytes.substr(4), 4, 4, false);
    return {decoded};
  }
  if (starts("\xFE\xFF"sv)) {
    decoded = decodeWide(bytes.substr(2), 2, 2, true);
    return {decoded};
  }
  if (starts("\xFF\xFE"sv)) {
    decoded = decodeWide(bytes.substr(2), 2, 2, false);
    return {decoded};
  }
  if (starts("\xEF\xBB\xBF"sv))
    return {bytes.substr(3), true, 3};
  int unit = 0;
  bool big = false;
  // Without a mark, zero bytes among the first four tell the encoding: 7B 00 22 00 is
  // little-endian UTF-16, 7B 00 00 00 little-endian UTF-32, 00 7B big-endian UTF-16.
  if (n >= 4) {
    if (b(0) == 0) {
      unit = b(1) ? 2 : 4;
      big = true;
    } else if (b(1) == 0) {
      unit = b(2) || b(3) ? 2 : 4;
    }
  } else if (n == 2) {
    // Two bytes are too few for UTF-32, so only the byte order is in question.
    if (b(0) == 0) {
      unit = 2;
      big = true;
    } else if (b(1) == 0) {
      unit = 2;
    }
  }
  if (unit) {
    decoded = decodeWide(bytes, 0, unit, big);
    return {decoded};
  }
  // Also reached by unmarked replies of zero, one or three bytes; the result views the caller's
  // bytes, which must outlive it.
  return {bytes, true, 0};
}

} // namespace replyencoding
