// The source rules of the request notation: the text is strict UTF-8 without NUL characters, its line
// breaks may be \r\n or \r, the line of the first token may not be indented, and only blank and
// comment lines may stand before the value and after it.
#include "values/notationinternal.h"

#include "common/failure.h"
#include "common/hexdigits.h"
#include "common/utf8sequence.h"

#include <string>

namespace notation {

[[noreturn]] void failAt(int line, const std::string &what, const std::string &whatTurkish) {
  throw WsFailure("line " + std::to_string(line) + ": " + what,
                  "İstek metni okunamadı, satır " + std::to_string(line) + ": " + whatTurkish + ".");
}

namespace {

// Checks that the text is strict UTF-8 (encoded surrogates are not) without NUL characters.
void checkSource(std::string_view s) {
  int line = 1;
  std::size_t i = 0, n = s.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b == '\r') {
        ++line;
        i += (i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
        continue;
      }
      if (b == '\n')
        ++line;
      if (b == 0)
        failAt(line, "a NUL character is not allowed", "NUL karakterine izin verilmez");
      ++i;
      continue;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(s.data() + i);
    int len = 0;
    if (checkUtf8Sequence(p, n - i, len) != Utf8Fault::None || (b == 0xED && p[1] >= 0xA0)) {
      const std::string byte = std::string("0x") + kHexDigits[b >> 4] + kHexDigits[b & 15];
      failAt(line, "the text is not valid UTF-8 (byte " + byte + " at position " + std::to_string(i) + ")",
             "metin geçerli UTF-8 değil (" + byte + " baytı, konum " + std::to_string(i) + ")");
    }
    i += static_cast<std::size_t>(len);
  }
}

// Line breaks \r\n and \r become \n.
std::string normalizeLineBreaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') {
      out.push_back(s[i]);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < s.size() && s[i + 1] == '\n')
      ++i;
  }
  return out;
}

} // namespace

Tokenizer::Tokenizer(std::string_view utf8) {
  checkSource(utf8);
  if (utf8.find('\r') != std::string_view::npos) {
    normalized_ = normalizeLineBreaks(utf8);
    text_ = normalized_;
  } else {
    text_ = utf8;
  }
}

void Tokenizer::start() {
  // Spaces and tabs before the first token of the first line do not count.
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
    ++pos_;
  skipLeadingLines();
  advance();
}

// Blank and comment lines before the first token; the token's line may not be indented.
void Tokenizer::skipLeadingLines() {
  for (;;) {
    bool indented = false;
    while (pos_ < text_.size()) {
      char32_t c = byteAt(pos_);
      if (c == ' ' || c == '\t')
        indented = true;
      else if (c == '\f')
        indented = false;
      else
        break;
      ++pos_;
    }
    if (pos_ >= text_.size())
      failAt(line_, "the text holds no value", "metinde bir değer yok");
    if (text_[pos_] == '#') {
      while (pos_ < text_.size() && text_[pos_] != '\n')
        ++pos_;
    }
    if (pos_ >= text_.size())
      failAt(line_, "the text holds no value", "metinde bir değer yok");
    if (text_[pos_] == '\n') {
      ++pos_;
      ++line_;
      continue;
    }
    if (indented)
      failAt(line_, "unexpected indent", "beklenmeyen girinti");
    return;
  }
}

// After the value: only blank lines and comment lines.
void Tokenizer::finish() {
  for (;;) {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\f'))
      ++pos_;
    if (pos_ >= text_.size())
      return;
    if (text_[pos_] == '#') {
      while (pos_ < text_.size() && text_[pos_] != '\n')
        ++pos_;
      continue;
    }
    if (text_[pos_] == '\n') {
      ++pos_;
      ++line_;
      continue;
    }
    failAt(line_, "unexpected text after the value", "değerden sonra beklenmeyen metin");
  }
}

} // namespace notation
