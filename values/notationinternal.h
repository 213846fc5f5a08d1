#pragma once

// Shared by the files of the request notation reader (not part of the API): failures that name the
// line, character classes, the tokens and the tokenizer, and the escape decoders. The parser is in
// notationparser.cpp.
#include "common/utf8sequence.h"
#include "values/notation.h"
#include "values/valuetext.h"
#include "values/wsvalue.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unicode/uchar.h>
#include <vector>

namespace notation {

// Throws the WsFailure of a notation that cannot be read, naming the line (notationsource.cpp).
[[noreturn]] void failAt(int line, const std::string &what, const std::string &whatTurkish);

// Character classes of the tokens (static, as when they were the reader's own, so that they are taken
// into the token loops).
static inline bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static inline bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
static inline bool isWordStart(char32_t c) {
  return isAsciiLetter(c) || c == '_' || (c >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_START));
}
static inline bool isWordChar(char32_t c) {
  return isAsciiLetter(c) || isDigit(c) || c == '_' ||
         (c >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_CONTINUE));
}
static inline int digitValue(char32_t c) {
  if (isDigit(c))
    return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return static_cast<int>(c - 'A' + 10);
  return 99;
}

enum class Tok { End, Number, String, Word, Punct, Ellipsis };

struct Token {
  Tok type = Tok::End;
  int line = 1;
  char32_t punct = 0;     // ( ) [ ] { } , : + -
  WsValue value;          // numbers and strings
  bool imaginary = false; // a number followed by j
  std::string_view word;  // words (in the reader's text)
  bool atEndOfText = false;
};

// The tokens of a notation text, one at a time, and the rules on the lines around the value. The text
// is read as UTF-8 where it stands (checked first); only line breaks with \r are rewritten, into a copy.
// The parser is a tokenizer that reads the tokens into values.
class Tokenizer {
public:
  // notationsource.cpp: the text's checks, the lines before the first token and after the last.
  explicit Tokenizer(std::string_view utf8);
  // Reads the first token; blank and comment lines before it are skipped, and its line may not be
  // indented.
  void start();
  // After the value: only blank lines and comment lines.
  void finish();

  // notationtokens.cpp: the tokens.
  void advance();
  [[noreturn]] void unexpected() const;

protected:
  Token tok_; // the current token, which the parser takes its values from

private:
  bool at(std::size_t p, char32_t c) const { return p < text_.size() && byteAt(p) == c; }
  // The byte at p (0 at the end): an ASCII character, or part of a longer one.
  char32_t charAt(std::size_t p) const { return p < text_.size() ? byteAt(p) : 0; }
  char32_t byteAt(std::size_t p) const { return static_cast<unsigned char>(text_[p]); }
  // The code point that starts at p (0 at the end) and, if asked, its length in bytes.
  char32_t codePointAt(std::size_t p, std::size_t *length = nullptr) const {
    if (p >= text_.size()) {
      if (length)
        *length = 0;
      return 0;
    }
    const char *q = text_.data() + p;
    char32_t c = nextCodePoint(q);
    if (length)
      *length = static_cast<std::size_t>(q - (text_.data() + p));
    return c;
  }

  void skipLeadingLines(); // notationsource.cpp
  // notationtokens.cpp
  void skipTrivia();
  std::string readDigits(int base, bool underscoreFirst);
  void readNumber();
  void readString(bool raw, bool bytes);

  std::string normalized_; // the text with \r line breaks rewritten, when it had any
  std::string_view text_;
  std::string decoded_; // scratch of decodeTextEscapes
  std::size_t pos_ = 0;
  int line_ = 1;
  int depth_ = 0;
  std::vector<char32_t> openers_;
  std::vector<int> openLines_;
};

// notationescapes.cpp: the escapes of a text body (UTF-8; other bytes are copied), decoded into out;
// line is the line the body starts on.
void decodeTextEscapes(std::string_view body, int line, std::string &out);
// The escapes of a bytes body (ASCII only); raw: no escapes, the body as it stands.
std::string decodeBytesEscapes(std::string_view body, bool raw, int line);

} // namespace notation
