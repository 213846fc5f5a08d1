// The tokens of the request notation: numbers (with prefixes, underscores, exponents and the j of
// imaginary numbers), strings (their prefixes and their ends; escapes are decoded in
// notationescapes.cpp), words, brackets and punctuation, comments and line continuations.
#include "values/notationinternal.h"

#include "common/hexdigits.h"
#include "common/printable.h"
#include "values/jsonwriter.h"

#include <gmpxx.h>
#include <string>

namespace notation {

namespace {

std::string hexCode(char32_t c) {
  std::string s = "U+";
  // Four digits up to FFFF and six above: A0 is shown as U+00A0, 1F600 as U+01F600.
  int digits = c > 0xFFFF ? 6 : 4;
  for (int k = digits - 1; k >= 0; --k)
    s.push_back(kUpperHexDigits[(c >> (4 * k)) & 15]);
  return s;
}

} // namespace

// Fails on the current token, naming it.
[[noreturn]] void Tokenizer::unexpected() const {
  // failAt throws, so no case runs on into the next one.
  switch (tok_.type) {
  case Tok::End:
    failAt(tok_.line, tok_.atEndOfText ? "unexpected end of text" : "unexpected end of line",
           tok_.atEndOfText ? "metin beklenmedik yerde bitti" : "satır beklenmedik yerde bitti");
  case Tok::Number:
    failAt(tok_.line, "unexpected number", "beklenmeyen sayı");
  case Tok::String:
    failAt(tok_.line, "unexpected string", "beklenmeyen tırnaklı metin");
  case Tok::Word:
    failAt(tok_.line, "unexpected word '" + printableText(std::string(tok_.word)) + "'",
           "beklenmeyen sözcük '" + printableText(std::string(tok_.word)) + "'");
  case Tok::Ellipsis:
    failAt(tok_.line, "unexpected '...'", "beklenmeyen '...'");
  case Tok::Punct:
    failAt(tok_.line, "unexpected '" + toUtf8(std::u32string(1, tok_.punct)) + "'",
           "beklenmeyen '" + toUtf8(std::u32string(1, tok_.punct)) + "'");
  }
  failAt(tok_.line, "invalid syntax", "geçersiz yazım");
}

// Spaces, tabs, comments and line continuations; line breaks too, inside brackets.
void Tokenizer::skipTrivia() {
  for (;;) {
    char32_t c = charAt(pos_);
    if (pos_ >= text_.size())
      return;
    if (c == ' ' || c == '\t' || c == '\f') {
      ++pos_;
    } else if (c == '#') {
      // Stops before the line break, so that the next round decides by depth whether the break is
      // skipped or ends the value.
      while (pos_ < text_.size() && text_[pos_] != '\n')
        ++pos_;
    } else if (c == '\\') {
      // A line break is a plain \n by now, as the constructor has rewritten \r\n and \r. Even a
      // space after the backslash fails.
      if (!at(pos_ + 1, '\n'))
        failAt(line_,
               pos_ + 1 >= text_.size() ? "unexpected end of text after a line continuation"
                                        : "unexpected character after a line continuation",
               pos_ + 1 >= text_.size() ? "satır sonundaki \\ işaretinden sonra metin bitti"
                                        : "\\ işaretinden sonra satır sonu gelmeli");
      pos_ += 2;
      ++line_;
    } else if (c == '\n' && depth_ > 0) {
      ++pos_;
      ++line_;
    } else {
      return;
    }
  }
}

// Reads the token at pos_ into tok_ and drops the previous one, so the parser must first move out
// what it wants to keep. The first byte picks the kind of token. The order counts: .5 must be
// tried as a number before a dot is taken for an ellipsis, and string prefixes are sorted out
// among the words.
void Tokenizer::advance() {
  skipTrivia();
  tok_ = Token();
  // Set after the trivia is skipped, so it is the line where the token itself starts.
  tok_.line = line_;
  if (pos_ >= text_.size()) {
    if (depth_ > 0)
      failAt(openLines_.back(), "'" + toUtf8(std::u32string(1, openers_.back())) + "' was never closed",
             "'" + toUtf8(std::u32string(1, openers_.back())) + "' hiç kapatılmamış");
    tok_.type = Tok::End;
    tok_.atEndOfText = true;
    return;
  }
  char32_t c = byteAt(pos_);
  // pos_ stays on the line break, so further calls give End again and finish() goes on from here.
  if (c == '\n') { // at depth 0: the expression ends here
    tok_.type = Tok::End;
    return;
  }
  if (isDigit(c) || (c == '.' && isDigit(charAt(pos_ + 1)))) {
    readNumber();
    return;
  }
  if (c == '.') {
    if (at(pos_ + 1, '.') && at(pos_ + 2, '.')) {
      pos_ += 3;
      tok_.type = Tok::Ellipsis;
      return;
    }
    failAt(line_, "unexpected '.'", "beklenmeyen '.'");
  }
  if (c == '\'' || c == '"') {
    readString(false, false);
    return;
  }
  if (isWordStart(c < 0x80 ? c : codePointAt(pos_))) {
    std::size_t start = pos_, length = 0;
    while (pos_ < text_.size() && isWordChar(codePointAt(pos_, &length)))
      pos_ += length;
    std::string_view word(text_.data() + start, pos_ - start);
    // One or two letters directly before a quote may be a string prefix, in either case and order:
    // b, Rb, br. Others, such as ur or rr, stay words, which the parser then refuses. pos_ is
    // already on the quote, where readString starts.
    if (word.size() <= 2 && (at(pos_, '\'') || at(pos_, '"'))) {
      bool raw = false, bytes = false, formatted = false, other = false;
      for (char w : word) {
        char32_t l = static_cast<unsigned char>(w) | 0x20;
        if (l == 'r' && !raw)
          raw = true;
        else if (l == 'b' && !bytes)
          bytes = true;
        else if (l == 'f' && !formatted)
          formatted = true;
        else if (l == 'u' && word.size() == 1)
          ;
        else
          other = true;
      }
      if (!other && formatted && !bytes)
        failAt(line_, "formatted strings are not accepted", "biçimli metinler (f'...') kabul edilmez");
      if (!other && !formatted) {
        readString(raw, bytes);
        return;
      }
    }
    tok_.type = Tok::Word;
    tok_.word = word;
    return;
  }
  switch (c) {
  case '(':
  case '[':
  case '{':
    // 200 brackets may be open at once; the next opener fails. The parser recurses only through
    // brackets, so this also limits its use of the stack.
    if (depth_ >= kNotationMaxNesting)
      failAt(line_, "brackets nested deeper than " + std::to_string(kNotationMaxNesting) + " levels",
             "parantezler " + std::to_string(kNotationMaxNesting) + " düzeyden daha derin iç içe");
    // depth_ and the two stacks change together; the message for an unclosed bracket reads the top
    // of both.
    ++depth_;
    openers_.push_back(c);
    openLines_.push_back(line_);
    break;
  case ')':
  case ']':
  case '}':
    // The kind of bracket is not compared here, and a closer at depth 0 is passed on as it is. The
    // parser refuses both: in [1) it expects ] and meets ).
    if (depth_ > 0) {
      --depth_;
      openers_.pop_back();
      openLines_.pop_back();
    }
    break;
  case ',':
  case ':':
  case '+':
  case '-':
    break;
  default:
    // Visible ASCII characters are quoted as they are; control characters and longer ones are
    // named by their code.
    if (c < 0x80 && c > 0x20 && c != 0x7F)
      failAt(line_, "unexpected '" + std::string(1, static_cast<char>(c)) + "'",
             "beklenmeyen '" + std::string(1, static_cast<char>(c)) + "'");
    c = codePointAt(pos_);
    failAt(line_, "invalid character " + hexCode(c), "geçersiz karakter " + hexCode(c));
  }
  ++pos_;
  tok_.type = Tok::Punct;
  tok_.punct = c;
}

// Digits of the given base with single underscores between them; returns them without underscores.
std::string Tokenizer::readDigits(int base, bool underscoreFirst) {
  // Stops at the first character that is neither a digit of the base nor an underscore before one.
  // 1_000 gives 1000; for 1__0 it returns 1 with pos_ on the first underscore, which readNumber
  // then refuses as a word character.
  std::string digits;
  bool needDigit = underscoreFirst;
  for (;;) {
    char32_t c = charAt(pos_);
    // Before the first digit an underscore is taken only after a base prefix, as in 0x_ff.
    if (c == '_' && (underscoreFirst || !digits.empty())) {
      if (digitValue(charAt(pos_ + 1)) >= base)
        break; // the caller reports the stray underscore
      underscoreFirst = false;
      ++pos_;
      needDigit = true;
      continue;
    }
    if (pos_ < text_.size() && digitValue(c) < base) {
      digits.push_back(static_cast<char>(c));
      ++pos_;
      needDigit = false;
      underscoreFirst = false;
      continue;
    }
    break;
  }
  (void)needDigit;
  return digits;
}

void Tokenizer::readNumber() {
  tok_.type = Tok::Number;
  char32_t c = byteAt(pos_);
  // Setting bit 0x20 turns an upper-case letter into its lower-case one, so 0X and 0x read alike;
  // e and j are tested the same way below.
  char32_t p = charAt(pos_ + 1) | 0x20;
  if (c == '0' && (p == 'x' || p == 'o' || p == 'b')) {
    int base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
    const char *name = p == 'x' ? "hexadecimal" : p == 'o' ? "octal" : "binary";
    const char *nameTurkish = p == 'x' ? "onaltılık" : p == 'o' ? "sekizlik" : "ikilik";
    pos_ += 2;
    std::string digits = readDigits(base, true);
    // Also catches a digit too high for the base: in 0b12 the digits end after 1, and the 2 is a
    // word character.
    if (digits.empty() || isWordChar(codePointAt(pos_)))
      failAt(line_, std::string("invalid ") + name + " literal", std::string("geçersiz ") + nameTurkish + " sayı");
    mpz_class z;
    z.set_str(digits, base);
    tok_.value = WsValue::integer(z);
    return;
  }
  std::string intDigits = readDigits(10, false);
  std::string fracDigits, expDigits;
  bool isFloat = false, expNegative = false;
  if (at(pos_, '.')) {
    ++pos_;
    isFloat = true;
    fracDigits = readDigits(10, false);
  }
  if ((charAt(pos_) | 0x20) == 'e') {
    std::size_t q = pos_ + 1;
    bool neg = false;
    if (at(q, '+') || at(q, '-')) {
      neg = at(q, '-');
      ++q;
    }
    // The e is used up only if a digit follows, after a sign if there is one. In 1e or 1e+ it
    // stays in place and fails the word check below.
    if (isDigit(charAt(q))) {
      pos_ = q;
      expDigits = readDigits(10, false);
      expNegative = neg;
      isFloat = true;
    }
  }
  bool imaginary = false;
  if ((charAt(pos_) | 0x20) == 'j') {
    ++pos_;
    imaginary = true;
  }
  // Without this, 12abc would fall apart into a number and a word. It also reports an underscore
  // that readDigits left.
  if (isWordChar(codePointAt(pos_)))
    failAt(line_, "invalid decimal literal", "geçersiz sayı");
  if (!isFloat && !imaginary) {
    // 007 fails but 00 reads as zero. Floats and imaginary numbers do not come here, so 007.5 and
    // 007j are accepted.
    if (intDigits.size() > 1 && intDigits[0] == '0' && intDigits.find_first_not_of('0') != std::string::npos)
      failAt(line_, "leading zeros in decimal integers are not allowed", "tam sayılar 0 ile başlayamaz");
    if (intDigits.size() > kMaxIntegerDigits)
      failAt(line_, "a decimal integer of more than " + std::to_string(kMaxIntegerDigits) + " digits",
             "tam sayı " + std::to_string(kMaxIntegerDigits) + " basamaktan uzun");
    // Eighteen digits are at most 999999999999999999, below the 64-bit limit of about 9.22e18, so
    // stoll cannot overflow; nineteen could.
    if (intDigits.size() <= 18) {
      tok_.value = WsValue::integer(std::stoll(intDigits));
    } else {
      mpz_class z;
      z.set_str(intDigits, 10);
      tok_.value = WsValue::integer(z);
    }
    return;
  }
  // Fills in the missing part, so that the conversion gets one form: .5 becomes 0.5, 2. becomes
  // 2.0 and 1e5 becomes 1.0e5.
  std::string number = (intDigits.empty() ? "0" : intDigits) + "." + (fracDigits.empty() ? "0" : fracDigits);
  if (!expDigits.empty())
    number += (expNegative ? "e-" : "e") + expDigits;
  tok_.value = WsValue::floating(decimalToDouble(number));
  // The value stays a double with this flag beside it; the parser makes the complex number,
  // because it needs the plain literal for sums.
  tok_.imaginary = imaginary;
}

// Strings: first find the end of the literal, then decode its body.
void Tokenizer::readString(bool raw, bool bytes) {
  int startLine = line_;
  char32_t quote = byteAt(pos_);
  // Two quotes not followed by a third are an empty string: the loop below then meets the closing
  // quote at once.
  bool triple = at(pos_ + 1, quote) && at(pos_ + 2, quote);
  pos_ += triple ? 3 : 1;
  std::size_t bodyStart = pos_;
  std::size_t bodyEnd;
  for (;;) {
    if (pos_ >= text_.size())
      failAt(startLine, "unterminated string", "tırnak kapatılmamış");
    char32_t c = byteAt(pos_);
    // The backslash and the byte after it are skipped as a pair, in raw strings too. So an escaped
    // quote does not close the string, and a body never ends in a lone backslash, which both
    // decoders rely on when they read the next byte.
    if (c == '\\') {
      if (pos_ + 1 >= text_.size())
        failAt(startLine, "unterminated string", "tırnak kapatılmamış");
      if (text_[pos_ + 1] == '\n')
        ++line_;
      pos_ += 2;
      continue;
    }
    if (c == '\n') {
      if (!triple)
        failAt(startLine, "unterminated string", "tırnak kapatılmamış");
      ++line_;
    } else if (c == quote && (!triple || (at(pos_ + 1, quote) && at(pos_ + 2, quote)))) {
      bodyEnd = pos_;
      pos_ += triple ? 3 : 1;
      break;
    }
    ++pos_;
  }
  tok_.type = Tok::String;
  // Failures and the token name the line of the opening quote, as line_ may have moved on inside
  // the string.
  tok_.line = startLine;
  std::string_view body(text_.data() + bodyStart, bodyEnd - bodyStart);
  // Tested first, because every bytes body needs the ASCII check, even a raw one or one without a
  // backslash.
  if (bytes) {
    tok_.value = WsValue::bytes(decodeBytesEscapes(body, raw, startLine));
  } else if (raw || body.find('\\') == std::string_view::npos) {
    tok_.value = WsValue::textUtf8Trusted(body);
  } else {
    decodeTextEscapes(body, startLine, decoded_);
    tok_.value = WsValue::textUtf8Trusted(decoded_);
  }
}

} // namespace notation
