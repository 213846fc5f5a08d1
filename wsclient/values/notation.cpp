// Hand-written reader of the request notation: its literal rules (prefixes, escapes, joining,
// first-line and indentation rules, key equality) match no available parser.
#include "wsclient/values/notation.h"

#include "common/failure.h"
#include "common/printable.h"
#include "wsclient/values/jsonwriter.h"
#include "wsclient/values/valuetext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <unicode/uchar.h>
#include <unordered_map>

namespace {

using Kind = WsValue::Kind;

// Finds repeated object keys and set members by hash, so a container of a million keys reads in
// linear time; equality is keyEquals, as in WsValue::setMember and append.
class UniqueKeys {
public:
  // An equal key keeps its key and position and takes the new value.
  void setMember(WsValue &object, WsValue key, WsValue value) {
    // The container must start empty and be filled through one UniqueKeys only, because the stored
    // indexes are positions in it. The keys stay in the object and are read back through the
    // callback. For {"a": 1, "b": 2, "a": 3} the third call finds index 0 and leaves "a": 3 before
    // "b": 2.
    const std::size_t hash = WsValue::keyHash(key);
    const std::span<WsValue::Member> members = object.mutableMembers();
    if (const auto at = find(hash, key, [&](std::size_t i) -> const WsValue & { return members[i].first; })) {
      members[*at].second = std::move(value);
      return;
    }
    // The size before the append is the index of the new member. The span is not used after the
    // append, which may move the members elsewhere.
    add(hash, members.size());
    object.appendMember(std::move(key), std::move(value));
  }
  // A set keeps its first equal member.
  void append(WsValue &set, WsValue element) {
    const std::size_t hash = WsValue::keyHash(element);
    const std::span<const WsValue> elements = set.elements();
    if (find(hash, element, [&](std::size_t i) -> const WsValue & { return elements[i]; }))
      return;
    // As in setMember, the index is taken before the element is appended. A repeated element
    // returned above, so it uses up no index.
    add(hash, elements.size());
    set.appendElement(std::move(element));
  }

private:
  // Open addressing over the indexes of the keys added so far; a slot holds the low half of the key's
  // hash and its index plus one (0: free). Eight bytes a slot: a table of millions of keys is walked
  // at random, so its size is what costs.
  struct Slot {
    std::uint32_t hash = 0;
    // Index plus one has to fit 32 bits, which bounds the number of keys in one container.
    std::uint32_t index = 0;
  };

  template <class KeyAt> std::optional<std::size_t> find(std::size_t hash, const WsValue &key, KeyAt keyAt) const {
    // The hashes are compared first, so keyEquals runs only for likely matches.
    if (slots_.empty()) { // a small container: its few keys are compared one by one
      for (std::size_t i = 0; i < count_; ++i)
        if (firstHashes_[i] == hash && WsValue::keyEquals(keyAt(i), key))
          return i;
      return std::nullopt;
    }
    const std::size_t mask = slots_.size() - 1;
    // Probing starts at the low bits of the hash and wraps at the end of the table. It stops at a
    // free slot, and there is one because add keeps at least half of the slots free. Equal hash
    // halves are no proof, so keyEquals decides.
    for (std::size_t i = hash & mask; slots_[i].index != 0; i = (i + 1) & mask)
      if (slots_[i].hash == static_cast<std::uint32_t>(hash) && WsValue::keyEquals(keyAt(slots_[i].index - 1), key))
        return slots_[i].index - 1;
    return std::nullopt;
  }

  void add(std::size_t hash, std::size_t index) {
    // While there is no table, the place in firstHashes_ is itself the index, so index is not
    // stored. This holds because the callers add the keys in container order.
    if (slots_.empty() && count_ < firstHashes_.size()) {
      firstHashes_[count_++] = hash;
      return;
    }
    if (slots_.empty()) { // from now on by table
      // The ninth key gets here: a table of 32 slots is made and the eight hashes kept so far move
      // into it with the indexes plus one, 1 to 8.
      slots_.resize(4 * firstHashes_.size());
      for (std::size_t i = 0; i < count_; ++i)
        place(slots_, firstHashes_[i], i + 1);
    }
    // Keeps the table at most half full: 32 slots take 16 keys, and the 17th doubles them to 64.
    // Sizes stay powers of two, which the masks in find and place need.
    if (2 * (count_ + 1) > slots_.size())
      grow();
    place(slots_, hash, index + 1);
    ++count_;
  }

  // Makes no comparison with the keys already there; the caller must have ruled out an equal one
  // with find.
  static void place(std::vector<Slot> &slots, std::size_t hash, std::size_t indexPlusOne) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (slots[i].index != 0)
      i = (i + 1) & mask;
    slots[i] = {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(indexPlusOne)};
  }

  // Re-places the slots from the stored half of each hash, without reading a key again. The
  // starting slot agrees with the one find computes from the whole hash as long as the mask fits
  // in 32 bits.
  void grow() {
    std::vector<Slot> bigger(slots_.empty() ? 16 : 2 * slots_.size());
    for (const Slot &slot : slots_)
      if (slot.index != 0)
        place(bigger, slot.hash, slot.index);
    slots_.swap(bigger);
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  std::array<std::size_t, 8> firstHashes_{}; // while there is no table
};

// The first text becomes the technical description and the second the Turkish one for the user. As
// it does not return, functions with a result may end in a call to it.
[[noreturn]] void failAt(int line, const std::string &what, const std::string &whatTurkish) {
  throw WsFailure("line " + std::to_string(line) + ": " + what,
                  "İstek metni okunamadı, satır " + std::to_string(line) + ": " + whatTurkish + ".");
}

// Four digits up to U+FFFF and six above: 0xA0 gives U+00A0 and 0x1F600 gives U+01F600.
std::string hexCode(char32_t c) {
  static const char hex[] = "0123456789ABCDEF";
  std::string s = "U+";
  int digits = c > 0xFFFF ? 6 : 4;
  for (int k = digits - 1; k >= 0; --k)
    s.push_back(hex[(c >> (4 * k)) & 15]);
  return s;
}

// Checks that the text is strict UTF-8 without NUL characters.
void checkSource(std::string_view s) {
  int line = 1;
  std::size_t i = 0, n = s.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // A lone \r and a \r\n each count as one line, just as normalizeLineBreaks rewrites them, so
      // the line numbers here agree with those the reader reports later.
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
    int len = 0;
    // The range allowed for the second byte, narrowed below for four lead bytes: E0 and F0 would
    // otherwise admit overlong forms, ED surrogates and F4 code points beyond 10FFFF. For example,
    // ED A0 80 fails because A0 lies above 9F.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0)
        lo = 0xA0;
      if (b == 0xED)
        hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0)
        lo = 0x90;
      if (b == 0xF4)
        hi = 0x8F;
    }
    // len is still 0 for a byte that cannot begin a character, such as a stray 80 or C0. A
    // sequence cut off by the end of the text fails here too, before its bytes are read.
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= n;
    char32_t c = b & (0x7F >> len);
    for (int k = 1; ok && k < len; ++k) {
      auto cb = static_cast<unsigned char>(s[i + k]);
      if (k == 1 ? (cb < lo || cb > hi) : (cb & 0xC0) != 0x80)
        ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      // The message names the first byte of the bad sequence and its offset in bytes from 0, even
      // if a later byte is the wrong one.
      const std::string byte = std::string("0x") + "0123456789abcdef"[b >> 4] + "0123456789abcdef"[b & 15];
      failAt(line, "the text is not valid UTF-8 (byte " + byte + " at position " + std::to_string(i) + ")",
             "metin geçerli UTF-8 değil (" + byte + " baytı, konum " + std::to_string(i) + ")");
    }
    (void)c;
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

bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isWordStart(char32_t c) {
  return isAsciiLetter(c) || c == '_' || (c >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_START));
}
bool isWordChar(char32_t c) {
  return isAsciiLetter(c) || isDigit(c) || c == '_' ||
         (c >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_CONTINUE));
}
// The 99 for anything else is above every base in use, so a single comparison with the base
// rejects both non-digits and digits too large for it. The 0 that charAt returns at the end of the
// text gives 99 as well.
int digitValue(char32_t c) {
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
  // This is a view and stays usable only as long as the text that the reader works on.
  std::string_view word;  // words (in the reader's text)
  // Tells the end of the text from the end of a line outside brackets; only the wording of the
  // error depends on it.
  bool atEndOfText = false;
};

// The shape of what was read, for the rules on signs, complex sums and keys.
enum class Shape { Number, Signed, ComplexSum, Tuple, List, Object, Set, Other };

// What the parser knows about a value beyond the value itself. Tuples and lists both become
// WsValue lists, so shape and hashable have to carry the difference: (1, 2) may be an object key
// and [1, 2] may not.
struct Node {
  WsValue value;
  Shape shape = Shape::Other;
  bool imaginary = false; // numbers: an imaginary literal
  bool hashable = true;   // may be an object key or set member
};

// A recursive descent parser with one token of lookahead. advance() reads the next token at pos_
// into tok_; a parse method starts with tok_ on its first token and leaves it on the first one
// after its value. An object reads one text once, as read() does not rewind.
class NotationReader {
public:
  // The text is read as UTF-8 where it stands (checked first); only line breaks with \r are
  // rewritten, into a copy.
  NotationReader(std::string_view utf8, const NotationOptions &options) : options_(options) {
    // Comes before any other step: the later code decodes characters without checking them again
    // and takes a 0 from charAt for the end of the text, which holds only when NUL has been ruled
    // out.
    checkSource(utf8);
    if (utf8.find('\r') != std::string_view::npos) {
      normalized_ = normalizeLineBreaks(utf8);
      text_ = normalized_;
    } else {
      // No copy is made here, so the caller's text must stay alive until read() is done.
      text_ = utf8;
    }
  }

  WsValue read() {
    // Spaces and tabs before the first token of the first line do not count.
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
      ++pos_;
    skipLeadingLines();
    advance();
    Node first = parseValue();
    WsValue result;
    // A comma outside brackets makes a list: 1, 2 reads as two elements and 1, as a list of one.
    // The comma may be the last thing on the line.
    if (tok_.type == Tok::Punct && tok_.punct == ',') {
      std::vector<WsValue> elements;
      elements.push_back(std::move(first.value));
      while (tok_.type == Tok::Punct && tok_.punct == ',') {
        advance();
        if (tok_.type == Tok::End)
          break;
        elements.push_back(parseValue().value);
      }
      result = WsValue::list(std::move(elements));
    } else {
      result = std::move(first.value);
    }
    if (tok_.type != Tok::End)
      unexpected();
    // A line break outside brackets has ended the value, and pos_ still stands on it. What follows
    // must be checked here, because the tokenizer would report End again and again.
    checkTrailingLines();
    return result;
  }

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

  // Blank and comment lines before the first token; the token's line may not be indented.
  void skipLeadingLines() {
    for (;;) {
      // Collects indentation for the current line only; a form feed resets it. A comment or a
      // blank line may be indented, since the test comes after both are passed: a line with two
      // spaces and # is fine, while two spaces and 5 fail unless it is the first line.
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
  void checkTrailingLines() {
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

  // Words the error from the kind of tok_, so it must be called while the offending token is still
  // current. Each case ends in failAt, which does not return, so none falls into the next.
  [[noreturn]] void unexpected() const {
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

  // Tokenizer ---------------------------------------------------------------------------------------

  void skipTrivia() {
    for (;;) {
      char32_t c = charAt(pos_);
      if (pos_ >= text_.size())
        return;
      if (c == ' ' || c == '\t' || c == '\f') {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n')
          ++pos_;
      } else if (c == '\\') {
        // The backslash must stand directly before the line break; even a space between them is an
        // error. Both characters are skipped, so the next line continues this one outside brackets
        // too.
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

  void advance() {
    // Uses the depth as the previous token left it. A line break after the bracket that closes the
    // outermost level is therefore not skipped and ends the value, while one inside brackets is.
    skipTrivia();
    tok_ = Token();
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
    // pos_ is not moved past the line break, so further calls give End again and
    // checkTrailingLines begins here.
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
      // Up to two letters directly before a quote may be a string prefix, in either case: r, b, u,
      // f or a pair such as rb. u is accepted only alone. Other combinations fall through and
      // become a Word, which parseWord then refuses by name.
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
      // Each open bracket adds several nested parser calls, so this limit also bounds the use of
      // the call stack.
      if (depth_ >= kNotationMaxNesting)
        failAt(line_, "brackets nested deeper than " + std::to_string(kNotationMaxNesting) + " levels",
               "parantezler " + std::to_string(kNotationMaxNesting) + " düzeyden daha derin iç içe");
      ++depth_;
      openers_.push_back(c);
      openLines_.push_back(line_);
      break;
    case ')':
    case ']':
    case '}':
      // Whether the bracket matches its opener is not tested here. For (1] the level is closed,
      // and the parser's expect(')') then reports the ']'. A closer without an opener is likewise
      // passed on for the parser to refuse.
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
      // Printable ASCII is shown as it is. Control characters and characters beyond ASCII are
      // named by code point, since they may be invisible in the message.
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
  std::string readDigits(int base, bool underscoreFirst) {
    // Reads 1_000 as "1000". In 1__0 the first underscore is followed by no digit, so the run ends
    // with "1" and the underscore left in place makes the caller fail. With underscoreFirst, used
    // after 0x and its like, 0x_F gives "F".
    std::string digits;
    bool needDigit = underscoreFirst;
    for (;;) {
      char32_t c = charAt(pos_);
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

  void readNumber() {
    tok_.type = Tok::Number;
    char32_t c = byteAt(pos_);
    // Setting bit 0x20 turns an upper-case letter into its lower-case form, so 0X1F reads like
    // 0x1f.
    char32_t p = charAt(pos_ + 1) | 0x20;
    if (c == '0' && (p == 'x' || p == 'o' || p == 'b')) {
      int base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      const char *name = p == 'x' ? "hexadecimal" : p == 'o' ? "octal" : "binary";
      const char *nameTurkish = p == 'x' ? "onaltılık" : p == 'o' ? "sekizlik" : "ikilik";
      pos_ += 2;
      std::string digits = readDigits(base, true);
      // A digit too large for the base ends the run and is caught as a word character: 0b12 yields
      // "1" and fails at the 2. The limit on decimal digits below does not apply to these
      // literals.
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
      // The exponent is taken only once a digit is seen after the e and its optional sign. In 1e+
      // nothing is consumed, and the e left behind is then refused as part of an invalid literal.
      std::size_t q = pos_ + 1;
      bool neg = false;
      if (at(q, '+') || at(q, '-')) {
        neg = at(q, '-');
        ++q;
      }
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
    if (isWordChar(codePointAt(pos_)))
      failAt(line_, "invalid decimal literal", "geçersiz sayı");
    if (!isFloat && !imaginary) {
      // 007 is refused, but a run of zeros such as 000 is plain 0. Floats and imaginary numbers do
      // not pass here, so 007.5 is accepted.
      if (intDigits.size() > 1 && intDigits[0] == '0' && intDigits.find_first_not_of('0') != std::string::npos)
        failAt(line_, "leading zeros in decimal integers are not allowed", "tam sayılar 0 ile başlayamaz");
      if (intDigits.size() > kMaxIntegerDigits)
        failAt(line_, "a decimal integer of more than " + std::to_string(kMaxIntegerDigits) + " digits",
               "tam sayı " + std::to_string(kMaxIntegerDigits) + " basamaktan uzun");
      // Eighteen digits are at most 999999999999999999, which fits in 64 signed bits, so stoll
      // cannot overflow. Longer numbers go through GMP.
      if (intDigits.size() <= 18) {
        tok_.value = WsValue::integer(std::stoll(intDigits));
      } else {
        mpz_class z;
        z.set_str(intDigits, 10);
        tok_.value = WsValue::integer(z);
      }
      return;
    }
    // Fills in the parts that may be left out: .5 becomes "0.5", 5. becomes "5.0", 1e-3 becomes
    // "1.0e-3" and 3j becomes "3.0". An imaginary number stays a double with a flag until
    // makeImaginary.
    std::string number = (intDigits.empty() ? "0" : intDigits) + "." + (fracDigits.empty() ? "0" : fracDigits);
    if (!expDigits.empty())
      number += (expNegative ? "e-" : "e") + expDigits;
    tok_.value = WsValue::floating(decimalToDouble(number));
    tok_.imaginary = imaginary;
  }

  // Strings: first find the end of the literal, then decode its body.
  void readString(bool raw, bool bytes) {
    // line_ moves on over the breaks inside the literal, so the starting line is kept for the
    // messages and for the token.
    int startLine = line_;
    char32_t quote = byteAt(pos_);
    // An empty '' is not taken for a triple quote, because the third character differs; the loop
    // then finds the closing quote at once and the body is empty.
    bool triple = at(pos_ + 1, quote) && at(pos_ + 2, quote);
    pos_ += triple ? 3 : 1;
    std::size_t bodyStart = pos_;
    std::size_t bodyEnd;
    for (;;) {
      if (pos_ >= text_.size())
        failAt(startLine, "unterminated string", "tırnak kapatılmamış");
      char32_t c = byteAt(pos_);
      // A backslash protects the character after it from ending the literal, in raw strings too,
      // though they keep both characters. That is why a body never ends in a single backslash, and
      // decodeText and decodeBytes can read the character after one without a check.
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
    tok_.line = startLine;
    // The body is a part of the checked source. Text that is raw or has no backslash is taken from
    // it directly; bytes are always decoded, as even raw ones must be tested for ASCII.
    std::string_view body(text_.data() + bodyStart, bodyEnd - bodyStart);
    if (bytes)
      tok_.value = WsValue::bytes(decodeBytes(body, raw, startLine));
    else
      tok_.value = WsValue::textUtf8Trusted(
          raw || body.find('\\') == std::string_view::npos ? body : std::string_view(decodeText(body, startLine)));
  }

  // The code of a one-letter escape (\a \b \f \n \r \t \v), or -1.
  static int letterEscape(char32_t e) {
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

  // Escapes of a text body (UTF-8); other bytes are copied. The result lives until the next call.
  const std::string &decodeText(std::string_view b, int line) {
    std::string &out = decoded_;
    out.clear();
    for (std::size_t i = 0; i < b.size(); ++i) {
      char32_t c = static_cast<unsigned char>(b[i]);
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
      case '\n':
        // A backslash before a line break joins the two lines: neither character reaches the
        // result, only the count for error messages goes up.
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
          int d = i + k < b.size() ? digitValue(static_cast<unsigned char>(b[i + k])) : 99;
          if (d >= 16)
            failAt(line, std::string("truncated \\") + static_cast<char>(e) + " escape",
                   std::string("eksik \\") + static_cast<char>(e) + " kaçış dizisi");
          v = v * 16 + static_cast<char32_t>(d);
        }
        if (v > 0x10FFFF)
          failAt(line, "\\U escape beyond 10FFFF", "\\U kaçış dizisi 10FFFF sınırını aşıyor");
        appendUtf8(out, v);
        i += static_cast<std::size_t>(count);
        break;
      }
      case 'N': {
        // i stands on the N, so the name begins two characters later, after the brace. A missing
        // brace on either side and an empty name are all malformed.
        std::size_t close = i + 1 < b.size() && b[i + 1] == '{' ? b.find('}', i + 2) : std::string_view::npos;
        if (close == std::string_view::npos || close == i + 2)
          failAt(line, "malformed \\N character escape", "hatalı \\N{...} kaçış dizisi");
        appendUtf8(out, lookupName(b.substr(i + 2, close - i - 2), line));
        i = close;
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          // One to three octal digits: \101 goes from 1 to 8 to 65, the letter A. In text \777 is
          // the character 511, while decodeBytes keeps only its low eight bits.
          char32_t v = e - '0';
          for (int k = 0; k < 2 && i + 1 < b.size() && b[i + 1] >= '0' && b[i + 1] <= '7'; ++k)
            v = v * 8 + (b[++i] - '0');
          appendUtf8(out, v);
        } else {
          // An unknown escape is not an error; the backslash stays, so \q remains two characters.
          out.push_back('\\');
          out.push_back(static_cast<char>(e)); // the rest of a longer character follows as it is
        }
      }
    }
    return out;
  }

  static char32_t lookupName(std::string_view name, int line) {
    // Names are matched without regard to case by raising ASCII letters to upper case; the entries
    // of the alias table have to be in upper case for this to work.
    std::string upper;
    for (char c : name) {
      if (static_cast<unsigned char>(c) >= 0x80)
        failAt(line, "unknown Unicode character name", "bilinmeyen Unicode karakter adı");
      char a = static_cast<char>(c);
      upper.push_back(a >= 'a' && a <= 'z' ? static_cast<char>(a - 32) : a);
    }
    // ICU knows the corrections among the aliases only; the table has them all.
    struct Alias {
      const char *name;
      char32_t code;
    };
    static const Alias aliases[] = {
#include "wsclient/values/namealiases.inc"
    };
    // A binary search, so the table must be sorted by name in the byte order that
    // std::string::compare uses. An entry out of order could be missed without any error.
    auto found = std::lower_bound(std::begin(aliases), std::end(aliases), upper,
                                  [](const Alias &a, const std::string &n) { return n.compare(a.name) > 0; });
    if (found != std::end(aliases) && upper == found->name)
      return found->code;
    for (UCharNameChoice choice : {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS, U_EXTENDED_CHAR_NAME}) {
      // The status is reset for each kind of name, because ICU functions do nothing when they are
      // handed a status that already holds a failure.
      UErrorCode status = U_ZERO_ERROR;
      UChar32 c = u_charFromName(choice, upper.c_str(), &status);
      if (U_SUCCESS(status) && c >= 0)
        return static_cast<char32_t>(c);
    }
    failAt(line, "unknown Unicode character name '" + printableText(upper) + "'",
           "bilinmeyen Unicode karakter adı '" + printableText(upper) + "'");
  }

  std::string decodeBytes(std::string_view b, bool raw, int line) {
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
      char32_t c = static_cast<unsigned char>(b[i]);
      if (c >= 0x80)
        failAt(line, "bytes can hold only ASCII characters", "bayt dizisi yalnız ASCII karakter içerebilir");
      if (c == '\n')
        ++line;
      if (c != '\\' || raw) {
        out.push_back(static_cast<char>(c));
        continue;
      }
      // This character is taken outside the loop's own step, so the ASCII test has to be repeated
      // for it.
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
        // Exactly two digits are needed, and the end of the body counts as a bad digit: \xff gives
        // 15 * 16 + 15 = 255, while \xf alone fails.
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
          // Three octal digits can exceed a byte: \777 is 511, of which 255 is kept.
          out.push_back(static_cast<char>(v & 0xFF));
        } else {
          out.push_back('\\');
          out.push_back(static_cast<char>(e));
        }
      }
    }
    return out;
  }

  // Parser ----------------------------------------------------------------------------------------

  bool isPunct(char32_t c) const { return tok_.type == Tok::Punct && tok_.punct == c; }

  void expect(char32_t c) {
    if (!isPunct(c))
      unexpected();
    advance();
  }

  // An element: a value, or a real number joined to an imaginary one by + or -.
  Node parseElement() {
    Node left = parseUnary();
    while (isPunct('+') || isPunct('-')) {
      bool minus = tok_.punct == '-';
      int line = tok_.line;
      advance();
      Node right = parseUnary();
      // The left side may carry a sign and the right side may not: -1+2j is accepted, 1+-2j is
      // refused. A finished sum has the shape ComplexSum, so 1+2j+3j fails on the second round.
      bool leftReal = (left.shape == Shape::Number || left.shape == Shape::Signed) && !left.imaginary;
      if (!leftReal || right.shape != Shape::Number || !right.imaginary)
        failAt(line, "only a real number and an imaginary number may be joined by + or -",
               "+ ya da - ile yalnız bir gerçel sayıyla bir sanal sayı birleştirilebilir");
      double re =
          left.value.kind() == Kind::Integer ? integerToDouble(left.value.asInteger(), line) : left.value.asDouble();
      double im = right.value.asDouble();
      Node sum;
      // Written as sums with 0.0 to get the signs of zeros right, as if each operand were a
      // complex number with the other part zero. 1-0j gets 0.0 - 0.0 = 0.0 as its imaginary part,
      // where a plain negation would give -0.0.
      sum.value = minus ? WsValue::complex(re - 0.0, 0.0 - im) : WsValue::complex(re + 0.0, 0.0 + im);
      sum.shape = Shape::ComplexSum;
      left = std::move(sum);
    }
    return left;
  }

  static double integerToDouble(const mpz_class &z, int line) {
    double d = decimalToDouble(z.get_str(10));
    // Infinity from the conversion means that the integer lies beyond the range of a double, so it
    // is refused instead of becoming an infinite real part.
    if (std::isinf(d))
      failAt(line, "integer too large to convert to float", "tam sayı ondalık sayıya çevrilemeyecek kadar büyük");
    return d;
  }

  Node parseUnary() {
    if (isPunct('+') || isPunct('-')) {
      bool minus = tok_.punct == '-';
      int line = tok_.line;
      advance();
      if (isPunct('+') || isPunct('-')) // checked here, so that a run of signs costs no recursion
        failAt(tok_.line, "a number takes one sign only", "bir sayının önünde tek işaret olabilir");
      Node operand = parsePrimary();
      // The operand may be in parentheses, as in -(1), but not already signed: -(-1) has the shape
      // Signed and is refused.
      if (operand.shape != Shape::Number)
        failAt(line, "a sign may stand only before a number", "işaret yalnız bir sayının önünde durabilir");
      if (minus) {
        const WsValue &v = operand.value;
        // Integers are negated exactly, whatever their length. Doubles keep the sign of zero, so
        // -0.0 stays negative while -0 is simply 0.
        if (v.kind() == Kind::Integer)
          operand.value = WsValue::integer(mpz_class(-v.asInteger()));
        else
          operand.value = WsValue::floating(-v.asDouble());
      }
      operand.shape = Shape::Signed;
      return operand;
    }
    return parsePrimary();
  }

  Node makeImaginary(Node n) {
    if (n.imaginary) {
      // an imaginary literal is kept as its double until it is used; here it becomes a complex number
      double im = n.value.asDouble();
      // The real part is a zero with the sign that negating the whole complex number gives: 2j
      // becomes (0.0, 2.0) and -2j becomes (-0.0, -2.0). The conversion may run only once per
      // node, since afterwards the value is no longer a double.
      n.value = n.shape == Shape::Signed && std::signbit(im) ? WsValue::complex(-0.0, im) : WsValue::complex(0.0, im);
    }
    return n;
  }

  Node parseValue() { return makeImaginary(parseElement()); }

  Node parsePrimary() {
    Node n;
    switch (tok_.type) {
    case Tok::Number:
      // Value and flag are taken out before advance(), which resets tok_.
      n.value = std::move(tok_.value);
      n.shape = Shape::Number;
      n.imaginary = tok_.imaginary;
      advance();
      return n;
    case Tok::String: {
      int line = tok_.line;
      n.value = std::move(tok_.value);
      advance();
      // Neighbouring literals are joined into one: 'ab' "cd" reads as abcd. Inside brackets they
      // may stand on different lines; outside, a line break ends the value first. The first
      // literal decides between text and bytes, and an error carries its line.
      if (tok_.type == Tok::String) {
        bool isBytes = n.value.kind() == Kind::Bytes;
        std::string text = isBytes ? std::string() : std::string(n.value.utf8View());
        std::string bytes = isBytes ? n.value.asBytes() : std::string();
        while (tok_.type == Tok::String) {
          if ((tok_.value.kind() == Kind::Bytes) != isBytes)
            failAt(line, "bytes and text cannot be joined", "bayt dizisiyle metin birleştirilemez");
          if (isBytes)
            bytes += tok_.value.asBytes();
          else
            text += tok_.value.utf8View();
          advance();
        }
        n.value = isBytes ? WsValue::bytes(std::move(bytes)) : WsValue::textUtf8Trusted(text);
      }
      return n;
    }
    case Tok::Ellipsis:
      advance();
      n.value = WsValue::ellipsis();
      return n;
    case Tok::Word:
      return parseWord();
    case Tok::Punct:
      if (tok_.punct == '(')
        return parseParenthesised();
      if (tok_.punct == '[')
        return parseList();
      if (tok_.punct == '{')
        return parseBraces();
      break;
    default:
      break;
    }
    unexpected();
  }

  Node parseWord() {
    const std::string_view w = tok_.word;
    Node n;
    // The lower-case spellings count only with jsonWords; otherwise they end in the unknown word
    // error below.
    if (w == "True" || (options_.jsonWords && w == "true")) {
      n.value = WsValue::boolean(true);
    } else if (w == "False" || (options_.jsonWords && w == "false")) {
      n.value = WsValue::boolean(false);
    } else if (w == "None" || (options_.jsonWords && w == "null")) {
      n.value = WsValue::null();
    } else if (w == "set") {
      // An empty set has to be written as set(), because {} is an empty object.
      advance();
      expect('(');
      if (!isPunct(')'))
        failAt(tok_.line, "set( ) takes no arguments here", "set( ) burada değer almaz");
      advance();
      n.value = WsValue::set();
      n.shape = Shape::Set;
      n.hashable = false;
      return n;
    } else {
      failAt(tok_.line, "unknown word '" + printableText(std::string(w)) + "'",
             "bilinmeyen sözcük '" + printableText(std::string(w)) + "' (metinse tırnak içine alın)");
    }
    advance();
    return n;
  }

  Node parseParenthesised() {
    advance();
    Node n;
    n.shape = Shape::Tuple;
    n.value = WsValue::list();
    if (isPunct(')')) {
      advance();
      return n;
    }
    // Read with parseElement, so a lone imaginary number is not converted yet and 1+(2j) still
    // works as a sum.
    Node first = parseElement();
    if (!isPunct(',')) {
      // Without a comma this is only grouping: (1) is the number itself, while (1,) is a list of
      // one element.
      expect(')');
      return first; // parentheses around one element change nothing
    }
    std::vector<WsValue> elements;
    first = makeImaginary(std::move(first));
    n.hashable = first.hashable;
    elements.push_back(std::move(first.value));
    while (isPunct(',')) {
      advance();
      if (isPunct(')'))
        break;
      Node e = parseValue();
      // One element that cannot be a key spoils the whole tuple: (1, [2]) is a valid value but not
      // a valid key.
      n.hashable = n.hashable && e.hashable;
      elements.push_back(std::move(e.value));
    }
    expect(')');
    n.value = WsValue::list(std::move(elements));
    return n;
  }

  Node parseList() {
    advance();
    Node n;
    n.shape = Shape::List;
    n.hashable = false;
    std::vector<WsValue> elements;
    // A comma before the closing bracket is allowed, so [1, 2,] has two elements. A comma with no
    // element before it fails in parseValue.
    while (!isPunct(']')) {
      elements.push_back(parseValue().value);
      if (!isPunct(','))
        break;
      advance();
    }
    expect(']');
    n.value = WsValue::list(std::move(elements));
    return n;
  }

  Node parseBraces() {
    advance();
    Node n;
    n.hashable = false;
    n.shape = Shape::Object;
    n.value = WsValue::object();
    if (isPunct('}')) {
      advance();
      return n;
    }
    int line = tok_.line;
    Node first = parseValue();
    UniqueKeys keys;
    // The token after the first value decides between object and set, and the rest must follow
    // suit: {1: 2, 3} fails at the '}' for lack of a ':', and {1, 2: 3} fails at the ':'.
    if (isPunct(':')) {
      for (;;) {
        // Checked while line still belongs to the key, so the message points there and not at the
        // value.
        if (!first.hashable)
          failAt(line, kindDescription(first.value) + " cannot be an object key",
                 kindDescriptionTurkish(first.value) + " nesne anahtarı olamaz");
        expect(':');
        Node value = parseValue();
        keys.setMember(n.value, std::move(first.value), std::move(value.value));
        if (!isPunct(','))
          break;
        advance();
        if (isPunct('}'))
          break;
        line = tok_.line;
        first = parseValue();
        if (!isPunct(':'))
          unexpected();
      }
      expect('}');
      return n;
    }
    n.shape = Shape::Set;
    n.value = WsValue::set();
    for (;;) {
      if (!first.hashable)
        failAt(line, kindDescription(first.value) + " cannot be a set member",
               kindDescriptionTurkish(first.value) + " küme öğesi olamaz");
      // append drops a member equal to an earlier one, so {1, 2, 1} has two members and repeats
      // are no error.
      keys.append(n.value, std::move(first.value));
      if (!isPunct(','))
        break;
      advance();
      if (isPunct('}'))
        break;
      line = tok_.line;
      first = parseValue();
    }
    expect('}');
    return n;
  }

  std::string normalized_; // the text with \r line breaks rewritten, when it had any
  std::string_view text_;
  std::string decoded_; // scratch of decodeText
  NotationOptions options_;
  std::size_t pos_ = 0;
  int line_ = 1;
  // Equals the number of entries in openers_ and in openLines_; advance() changes the three
  // together. It also decides whether a line break is skipped.
  int depth_ = 0;
  std::vector<char32_t> openers_;
  std::vector<int> openLines_;
  Token tok_;
};

} // namespace

// Each call makes its own reader, so calls share no position, depth or scratch text.
WsValue readRequestNotation(std::string_view utf8Text, const NotationOptions &options) {
  return NotationReader(utf8Text, options).read();
}
