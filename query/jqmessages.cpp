// jq 1.6's compile and runtime errors worded in Turkish.
#include "query/jqmessages.h"

#include <regex>
#include <vector>

namespace {
constexpr std::string_view shellHint = " (Unix shell quoting issues?)";

std::string withoutShellHint(std::string text) {
  // The search resumes at the same position, because erasing moves the following text there.
  for (std::size_t at = text.find(shellHint); at != std::string::npos; at = text.find(shellHint, at))
    text.erase(at, shellHint.size());
  return text;
}

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The comparison includes the end, so an empty text gives one empty line and "a\n" gives "a" and
  // an empty line.
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  return lines;
}

bool isCount(const std::string &line) {
  // Matches a whole line such as "jq: 2 compile errors", which only sums up the messages before
  // it.
  static const std::regex count(R"(jq: \d+ compile errors?)");
  return std::regex_match(line, count);
}

// The UTF-8 character at byte `at` of the line, or empty.
std::string characterAt(std::string_view line, std::size_t at) {
  if (at >= line.size())
    return {};
  std::size_t end = at + 1;
  // UTF-8 continuation bytes have the form 10xxxxxx, so a two-byte letter such as "ş" (C5 9F) is
  // returned whole rather than cut after its first byte.
  while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
    ++end;
  return std::string(line.substr(at, end - at));
}

// The character jq 1.6 calls INVALID_CHARACTER, which its message does not place: a closing bracket
// that closes nothing open (outside texts and comments), else a character jq's lexer has no use for.
std::string strayCharacter(std::string_view program) {
  // Holds the closing brackets still awaited, innermost last. For "(]" it holds ")" when "]"
  // arrives; the two differ, so "]" is the stray character.
  std::string open;
  for (std::size_t i = 0; i < program.size(); ++i) {
    const char c = program[i];
    if (c == '"') { // a text; its interpolations hold balanced brackets
      // A backslash skips the character after it, so an escaped quote does not end the text. The
      // loop stops on the closing quote, and the outer loop then steps past it.
      for (++i; i < program.size() && program[i] != '"'; ++i)
        if (program[i] == '\\')
          ++i;
    } else if (c == '#') {
      while (i < program.size() && program[i] != '\n')
        ++i;
    } else if (c == '(' || c == '[' || c == '{') {
      open += c == '(' ? ')' : c == '[' ? ']' : '}';
    } else if (c == ')' || c == ']' || c == '}') {
      if (open.empty() || open.back() != c)
        return std::string(1, c);
      open.pop_back();
    } else if (static_cast<unsigned char>(c) >= 0x80 || c == '`' || c == '\'' || c == '~' || c == '&' || c == '^' ||
               c == '\\') {
      return characterAt(program, i);
    }
  }
  return {};
}

// A token as bison names it in jq's grammar, in the window's words.
std::string tokenText(const std::string &token, const std::string &character) {
  if (token == "$end")
    return "sorgunun sonu";
  if (token == "INVALID_CHARACTER")
    return character.empty() ? "karakter" : "'" + character + "'";
  if (token == "IDENT")
    return "ad";
  if (token == "FIELD")
    return "alan adı";
  if (token == "LITERAL")
    return "değer";
  if (token == "FORMAT")
    return "biçim (@…)";
  if (token == "QQSTRING_START")
    return "metin";
  // Must come after the test for QQSTRING_START, which has the same prefix but opens a text
  // instead of continuing or closing it.
  if (token.rfind("QQSTRING_", 0) == 0)
    return "metnin kapanışı (\")";
  // Tokens that arrive in quotes, such as '|', keep them; other names get quotes below. The length
  // test keeps a lone quote, which is both first and last character, from passing as a quoted
  // token.
  if (token.size() >= 3 && token.front() == '\'' && token.back() == '\'')
    return token;
  return "'" + token + "'";
}

std::string typeText(const std::string &type) {
  if (type == "boolean")
    return "mantıksal değer";
  if (type == "number")
    return "sayı";
  if (type == "string")
    return "metin";
  if (type == "array")
    return "dizi";
  if (type == "object")
    return "nesne";
  return type; // null
}

// One compile error (jq's words before " at <top-level>"), with its line and the stray character.
std::string compileErrorText(const std::string &what, const std::string &line, const std::string &character) {
  // The first group is lazy so that it stops before ", expecting". A greedy one would swallow the
  // expected tokens and leave the optional group unmatched.
  static const std::regex syntax(R"(syntax error, unexpected (.+?)(?:, expecting (.+))?)");
  static const std::regex function(R"(([A-Za-z_][A-Za-z0-9_:]*/\d+) is not defined)");
  static const std::regex variable(R"((\$[A-Za-z_][A-Za-z0-9_:]*) is not defined)");
  static const std::regex unterminated(R"(Possibly unterminated '(\w+)' statement)");
  // Stays empty when the message gave no line number, and the sentences below then start without a
  // place.
  const std::string where = line.empty() ? std::string() : line + ". satırda ";
  std::smatch m;
  if (std::regex_match(what, m, syntax)) {
    std::string text =
        m[1] == "$end" ? where + "sorgu yarıda bitti" : where + "beklenmeyen " + tokenText(m[1], character);
    if (m[2].matched) {
      std::string expected;
      const std::string list = m[2];
      std::size_t start = 0;
      while (start <= list.size()) {
        const std::size_t end = list.find(" or ", start);
        // Takes the list apart at " or ", four characters long, and words each token by itself. No
        // stray character is passed, since that one belongs to the unexpected token.
        const std::string token = tokenText(list.substr(start, end == std::string::npos ? end : end - start), {});
        if (expected.find(token) == std::string::npos)
          expected += (expected.empty() ? "" : " veya ") + token;
        if (end == std::string::npos)
          break;
        start = end + 4;
      }
      text += " (beklenen: " + expected + ")";
    }
    return text;
  }
  // The arity after the slash tells functions from variables, which start with a dollar sign:
  // "foo/0 is not defined" is reported as the function foo/0.
  if (std::regex_match(what, m, function))
    return where + "tanımsız işlev: " + m[1].str();
  if (std::regex_match(what, m, variable))
    return where + "tanımsız değişken: " + m[1].str();
  if (std::regex_match(what, m, unterminated))
    return where + "'" + m[1].str() + "' kapanmamış olabilir ('end' eksik)";
  if (what == "Division by zero?")
    return where + "sıfıra bölme";
  if (what == "Remainder by zero?")
    return where + "sıfıra göre kalan";
  // Unknown wording is passed on in jq's English, with the Turkish line number in front when there
  // is one.
  return where.empty() ? what : line + ". satırda: " + what;
}
} // namespace

// Keeps jq's English but drops the shell hint and the count lines, so "a\njq: 1 compile error"
// becomes "a".
std::string jqMessagePlain(std::string_view message) {
  std::string plain;
  for (const std::string &line : linesOf(withoutShellHint(std::string(message)))) {
    if (isCount(line))
      continue;
    if (!plain.empty())
      plain += '\n';
    plain += line;
  }
  while (!plain.empty() && plain.back() == ' ')
    plain.pop_back();
  return plain;
}

std::string jqCompileErrorUserText(std::string_view message, std::string_view program) {
  static const std::regex located(R"((.*) at <top-level>, line (\d+):?)");
  // Found once from the whole program, as jq's message gives no position; each INVALID_CHARACTER
  // in the messages is shown as this same character.
  const std::string character = strayCharacter(program);
  std::string text;
  for (const std::string &line : linesOf(withoutShellHint(std::string(message)))) {
    if (line.empty() || isCount(line))
      continue;
    std::smatch m;
    const std::string part = std::regex_match(line, m, located) ? compileErrorText(m[1], m[2], character)
                                                                : compileErrorText(line, {}, character);
    // Several compile errors end up on one line, separated by semicolons.
    text += (text.empty() ? "" : "; ") + part;
  }
  return text;
}

std::string jqRuntimeErrorUserText(std::string_view message) {
  static const std::regex indexByName(R"(Cannot index (\w+) with string (".*"))");
  static const std::regex index(R"(Cannot index (\w+) with (\w+))");
  // The value in brackets is optional and its group includes the leading space, so the sentence
  // reads correctly with or without it: "Cannot iterate over null (null)" gives "null (null)
  // üzerinde dolaşılamaz".
  static const std::regex iterate(R"(Cannot iterate over (\w+)( \(.*\))?)");
  static const std::regex arithmetic(
      R"((\w+) (\(.*\)) and (\w+) (\(.*\)) cannot be (added|subtracted|multiplied|divided))");
  static const std::regex number(R"((\w+) (\(.*\)) cannot be parsed as a number)");
  static const std::regex parsing(R"((.*) \(while parsing '(.*)'\))");
  static const std::regex keys(R"((\w+) (\(.*\)) has no keys)");
  static const std::regex length(R"((\w+) (\(.*\)) has no length)");
  static const std::regex match(R"((\w+) (\(.*\)) cannot be matched, as it is not a string)");
  // Kept in a named variable because the match results point into it and are read after each
  // match.
  const std::string text = withoutShellHint(std::string(message));
  std::smatch m;
  if (std::regex_match(text, m, indexByName))
    return typeText(m[1]) + " içinde " + m[2].str() + " alanı aranamaz";
  if (std::regex_match(text, m, index))
    return typeText(m[1]) + ", " + typeText(m[2]) + " ile dizinlenemez";
  if (std::regex_match(text, m, iterate))
    return typeText(m[1]) + m[2].str() + " üzerinde dolaşılamaz";
  if (std::regex_match(text, m, arithmetic)) {
    // The pattern admits just four verbs, so the last branch can only mean "divided". For example,
    // "string ("a") and number (1) cannot be added" becomes "metin ("a") ile sayı (1) toplanamaz".
    const std::string verb = m[5] == "added"        ? "toplanamaz"
                             : m[5] == "subtracted" ? "çıkarılamaz"
                             : m[5] == "multiplied" ? "çarpılamaz"
                                                    : "bölünemez";
    return typeText(m[1]) + " " + m[2].str() + " ile " + typeText(m[3]) + " " + m[4].str() + " " + verb;
  }
  if (std::regex_match(text, m, number))
    return typeText(m[1]) + " " + m[2].str() + " sayıya çevrilemez";
  // The order is turned round: the text that was being parsed comes first and the parser's reason
  // follows in brackets.
  if (std::regex_match(text, m, parsing))
    return "'" + m[2].str() + "' JSON olarak okunamadı (" + m[1].str() + ")";
  if (std::regex_match(text, m, keys))
    return typeText(m[1]) + " " + m[2].str() + " anahtar içermez";
  if (std::regex_match(text, m, length))
    return typeText(m[1]) + " " + m[2].str() + " uzunluk içermez";
  if (std::regex_match(text, m, match))
    return typeText(m[1]) + " " + m[2].str() + " eşleştirilemez: metin değil";
  // Messages that fit no pattern, including those a program raises itself with error(), stay as
  // they are apart from the shell hint.
  return text;
}
