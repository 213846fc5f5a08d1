/*
 * Wraps ICU's Turkish collator and case mapping around buffers that are reused between calls.
 * Sorting works on byte keys, whole or only their start, and compare() asks the same collator when
 * two starts do not settle the order. Matching works on lower(), which handles the common letters
 * by hand and gives the rest to ICU, and on fold(), which replaces marked letters in what lower()
 * returns. Making keys and lowering write to members, so one object must not do this from two
 * threads at once.
 */
#include "table/turkishtext.h"

#include "common/failure.h"

#include <unicode/ucasemap.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/ustring.h>

TurkishCollation::TurkishCollation() {
  UErrorCode status = U_ZERO_ERROR;
  collator_ = ucol_open("tr", &status);
  if (U_FAILURE(status))
    throw WsFailure("the Turkish collation is not available", "Türkçe sıralama kuralları yüklenemedi.");
  // Set before the first key is made, since keys made with and without it could not be compared
  // with each other.
  ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
}

TurkishCollation::~TurkishCollation() { ucol_close(collator_); }

void TurkishCollation::appendSortKey(std::string &out, std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // Text never has more UTF-16 units than UTF-8 bytes, so this is enough, with one unit more for a
  // closing zero.
  utf16_.resize(utf8.size() + 1);
  // Lone surrogates (kept in replies as three-byte sequences) read as U+FFFD.
  u_strFromUTF8WithSub(utf16_.data(), static_cast<int32_t>(utf16_.size()), &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  // A text that cannot be converted gets the key of an empty one.
  if (U_FAILURE(status))
    length = 0;
  if (key_.size() < 64)
    key_.resize(64);
  int32_t keyLength = ucol_getSortKey(collator_, reinterpret_cast<const UChar *>(utf16_.data()), length, key_.data(),
                                      static_cast<int32_t>(key_.size()));
  // When the buffer is too small ICU still returns the full length, so the second call fits. The
  // buffer stays grown for later texts.
  if (keyLength > static_cast<int32_t>(key_.size())) {
    key_.resize(static_cast<std::size_t>(keyLength));
    keyLength = ucol_getSortKey(collator_, reinterpret_cast<const UChar *>(utf16_.data()), length, key_.data(),
                                static_cast<int32_t>(key_.size()));
  }
  // The returned length counts the closing zero, which is left off: 12 reported bytes append 11.
  if (keyLength > 0)
    out.append(reinterpret_cast<const char *>(key_.data()), static_cast<std::size_t>(keyLength - 1));
}

bool TurkishCollation::appendSortKeyStart(std::string &out, std::string_view utf8, std::size_t maxBytes) {
  UCharIterator iterator;
  uiter_setUTF8(&iterator, utf8.data(), static_cast<int32_t>(utf8.size()));
  // Zeros make ICU begin at the start of the key.
  std::uint32_t state[2] = {0, 0};
  if (key_.size() < maxBytes)
    key_.resize(maxBytes);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      ucol_nextSortKeyPart(collator_, &iterator, state, key_.data(), static_cast<int32_t>(maxBytes), &status);
  // The whole key is appended instead, possibly longer than maxBytes; nothing is cut, hence false.
  if (U_FAILURE(status) || length < 0) {
    appendSortKey(out, utf8);
    return false;
  }
  out.append(reinterpret_cast<const char *>(key_.data()), static_cast<std::size_t>(length));
  // A full buffer does not show whether the key ended just there: with maxBytes 40, a length of 40
  // gives true and 39 gives false.
  return static_cast<std::size_t>(length) == maxBytes;
}

int TurkishCollation::compare(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = ucol_strcollUTF8(collator_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                   static_cast<int32_t>(b.size()), &status);
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

TurkishLowercase::TurkishLowercase() {
  UErrorCode status = U_ZERO_ERROR;
  caseMap_ = ucasemap_open("tr", 0, &status);
  if (U_FAILURE(status))
    throw WsFailure("the Turkish case rules are not available", "Türkçe harf kuralları yüklenemedi.");
}

TurkishLowercase::~TurkishLowercase() { ucasemap_close(caseMap_); }

std::string_view TurkishLowercase::lower(std::string_view utf8) {
  out_.clear();
  std::size_t i = 0;
  // ASCII, Latin-1 and the Turkish letters are lowered here, anything else from there on by ICU: most
  // cells of a listing hold nothing else.
  for (; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (c == 'I')
        out_.append("\xC4\xB1"); // ı
      else
        out_.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
      continue;
    }
    // A lead byte at the very end has no second byte to look at and is left to the code after the
    // loop.
    if (i + 1 >= utf8.size())
      break;
    const auto d = static_cast<unsigned char>(utf8[i + 1]);
    if (c == 0xC3 && d >= 0x80 && d <= 0xBF) { // U+00C0..U+00FF
      out_.push_back(static_cast<char>(c));
      // Small letters lie 0x20 above their capitals: Ç (C3 87) becomes C3 A7. 0x97 is the sign ×,
      // which has no small form, and bytes above 0x9E stay as they are.
      out_.push_back(static_cast<char>(d <= 0x9E && d != 0x97 ? d + 0x20 : d));
    } else if ((c == 0xC4 || c == 0xC5) && d == 0x9E) { // Ğ, Ş
      out_.push_back(static_cast<char>(c));
      out_.push_back(static_cast<char>(0x9F));
    } else if ((c == 0xC4 || c == 0xC5) && d == 0x9F) { // ğ, ş
      out_.push_back(static_cast<char>(c));
      out_.push_back(static_cast<char>(d));
    } else if (c == 0xC4 && d == 0xB1) { // ı
      out_.append("\xC4\xB1");
    } else if (c == 0xC4 && d == 0xB0 && !(i + 3 < utf8.size() && utf8.substr(i + 2, 2) == "\xCC\x87")) { // İ
      out_.push_back('i');
    } else {
      break;
    }
    // Steps over the second byte of the pair; the loop steps over the first.
    ++i;
  }
  if (i == utf8.size())
    return out_;
  if (i > 0 && utf8[i - 1] == 'I') { // "I" and a combining dot above lower together to "i"
    // Takes back the two bytes of the "ı" already written, so that ICU sees the "I" together with
    // what follows it.
    out_.resize(out_.size() - 2);
    --i;
  }
  const std::string_view rest = utf8.substr(i);
  const std::size_t start = out_.size();
  // Room for text that grows: a rest of 10 bytes gets 34.
  out_.resize(start + rest.size() * 3 + 4);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucasemap_utf8ToLower(caseMap_, out_.data() + start, static_cast<int32_t>(out_.size() - start),
                                        rest.data(), static_cast<int32_t>(rest.size()), &status);
  // On overflow ICU gives the length it needs, and the second call gets exactly that. Having no
  // room for a closing zero is only a warning in ICU, so it does not count as a failure below.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out_.resize(start + static_cast<std::size_t>(length));
    length = ucasemap_utf8ToLower(caseMap_, out_.data() + start, length, rest.data(), static_cast<int32_t>(rest.size()),
                                  &status);
  }
  if (U_FAILURE(status)) {
    out_.resize(start);
    out_.append(rest); // not well-formed: matched as it is
  } else {
    out_.resize(start + static_cast<std::size_t>(length));
  }
  return out_;
}

std::string_view TurkishLowercase::fold(std::string_view utf8) {
  // The view lies in out_ and the result goes to folded_, so writing does not disturb the reading.
  const std::string_view lowered = lower(utf8);
  folded_.clear();
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    const auto c = static_cast<unsigned char>(lowered[i]);
    if ((c == 0xC3 || c == 0xC4 || c == 0xC5) && i + 1 < lowered.size()) {
      const auto d = static_cast<unsigned char>(lowered[i + 1]);
      char plain = 0;
      if (c == 0xC3)
        plain = d == 0xA7   ? 'c'
                : d == 0xB6 ? 'o'
                : d == 0xBC ? 'u'
                : d == 0xA2 ? 'a'
                : d == 0xAE ? 'i'
                : d == 0xBB ? 'u'
                            : 0;
      else if (c == 0xC4)
        plain = d == 0xB1 ? 'i' : d == 0x9F ? 'g' : 0;
      else
        plain = d == 0x9F ? 's' : 0;
      // In "kılıç", C4 B1 gives "i" and C3 A7 gives "c", making "kilic". A pair without a plain
      // letter, such as é (C3 A9), is copied byte by byte; its second byte is below 0xC0 and so is
      // never taken for a lead byte.
      if (plain != 0) {
        folded_.push_back(plain);
        ++i;
        continue;
      }
    }
    folded_.push_back(static_cast<char>(c));
  }
  return folded_;
}
