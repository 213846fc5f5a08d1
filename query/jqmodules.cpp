#include "query/jqmodules.h"

#include <vector>

namespace {

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }

class Scanner {
public:
  explicit Scanner(std::string_view text) : s_(text.substr(0, text.find('\0'))) {}

  bool namesModules() {
    while (at_ < s_.size()) {
      if (!inString() ? codeStep() : stringStep())
        return true;
    }
    return false;
  }

private:
  // What each opening waits for; an interpolation `\(` ends with ')' and goes back into its text.
  enum class Open { Paren, Bracket, Brace, Interpolation, String };

  bool inString() const { return !open_.empty() && open_.back() == Open::String; }
  char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }

  // A name as the lexer takes it, longest first: `[a-zA-Z_][a-zA-Z_0-9]*` joined by `::`.
  std::size_t nameEnd(std::size_t i) const {
    for (;;) {
      while (isNameChar(at(i)))
        ++i;
      if (at(i) == ':' && at(i + 1) == ':' && isNameStart(at(i + 2)))
        i += 2;
      else
        return i;
    }
  }

  // The numbers' rule `[0-9.]+([eE][+-]?[0-9]+)?`; 0 when none starts here.
  std::size_t numberLength(std::size_t i) const {
    const std::size_t start = i;
    while (isDigit(at(i)) || at(i) == '.')
      ++i;
    if (i == start)
      return 0;
    std::size_t e = i;
    if (at(e) == 'e' || at(e) == 'E') {
      ++e;
      if (at(e) == '+' || at(e) == '-')
        ++e;
      if (isDigit(at(e))) {
        while (isDigit(at(e)))
          ++e;
        i = e;
      }
    }
    return i - start;
  }

  // After a keyword: whether the next token is ':' (the keyword is an object's key).
  bool colonFollows(std::size_t i) const {
    for (;;) {
      while (at(i) == ' ' || at(i) == '\t' || at(i) == '\n')
        ++i;
      if (at(i) != '#')
        return at(i) == ':';
      while (i < s_.size() && s_[i] != '\n' && s_[i] != '\r')
        ++i;
    }
  }

  bool codeStep() {
    const char c = s_[at_];
    if (c == '#') { // to the end of the line
      while (at_ < s_.size() && s_[at_] != '\n' && s_[at_] != '\r')
        ++at_;
      return false;
    }
    if (c == '"') {
      open_.push_back(Open::String);
      ++at_;
      return false;
    }
    if (c == '(' || c == '[' || c == '{') {
      open_.push_back(c == '(' ? Open::Paren : c == '[' ? Open::Bracket : Open::Brace);
      ++at_;
      return false;
    }
    if (c == ')' || c == ']' || c == '}') {
      // The lexer leaves its state on a closing that does not match; such a program does not parse.
      if (!open_.empty()) {
        const Open top = open_.back();
        if ((c == ')' && (top == Open::Paren || top == Open::Interpolation)) || (c == ']' && top == Open::Bracket) ||
            (c == '}' && top == Open::Brace)) {
          open_.pop_back();
          if (top == Open::Interpolation)
            open_.push_back(Open::String);
        }
      }
      ++at_;
      return false;
    }
    if (c == '@') { // a format: `@base64`, `@import`
      ++at_;
      while (isNameChar(at(at_)))
        ++at_;
      return false;
    }
    if (c == '.' || isDigit(c)) { // a number, `.`, `..`, or a field `.name` when that is longer
      std::size_t length = numberLength(at_);
      if (c == '.' && isNameStart(at(at_ + 1))) {
        std::size_t field = at_ + 1;
        while (isNameChar(at(field)))
          ++field;
        if (field - at_ > length)
          length = field - at_;
      }
      at_ += length;
      return false;
    }
    if (isNameStart(c)) {
      const std::size_t end = nameEnd(at_);
      const std::string_view word = s_.substr(at_, end - at_);
      at_ = end;
      return (word == "import" || word == "include") && !colonFollows(end);
    }
    ++at_; // operators, blanks and anything else: one character each is enough here
    return false;
  }

  bool stringStep() {
    const char c = s_[at_];
    if (c == '"') {
      open_.pop_back();
      ++at_;
    } else if (c == '\\' && at(at_ + 1) == '(') {
      open_.back() = Open::Interpolation;
      at_ += 2;
    } else if (c == '\\') {
      at_ += 2; // an escape: the character after it is never the end of the text
    } else {
      ++at_;
    }
    return false;
  }

  std::string_view s_;
  std::size_t at_ = 0;
  std::vector<Open> open_;
};

} // namespace

bool programNamesModules(std::string_view program) { return Scanner(program).namesModules(); }
