/*
 * Turns values into the text of table cells and prepares such text for spreadsheets and delimited
 * output. appendCellText is the base of cellText and shortCellText; the remaining functions work
 * on plain text. Those that take a scratch string return either the text they were given or a view
 * of scratch, so that unchanged text is not copied. The result holds only while the string behind
 * it lives and stays unchanged.
 */
#include "table/celltext.h"

#include "values/replyformat.h"
#include "values/scalarforms.h"

void appendCellText(std::string &out, const WsValue &value) {
  switch (value.kind()) {
  case WsValue::Kind::Text:
    out.append(value.utf8View());
    break;
  case WsValue::Kind::List:
  case WsValue::Kind::Object:
    out.append(oneLineForm(value));
    break;
  default:
    replylayout::appendScalarForm(out, value);
    break;
  }
}

std::string cellText(const WsValue &value) {
  std::string out;
  appendCellText(out, value);
  return out;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a cut cannot split one.
// With maxChars 3, "abc" stays as it is and "abcd" becomes "abc…"; the ellipsis comes on top of
// the limit.
std::string shortCellText(const WsValue &value, std::size_t maxChars) {
  std::string text = cellText(value);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
      continue;
    if (chars++ == maxChars) {
      text.resize(i);
      text.append("…");
      break;
    }
  }
  return text;
}

// Accepts "-12" and "3.50"; refuses "", "+5", ".5", "5." and "1e3", as digits are required on both
// sides of a point.
bool isDecimalText(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-')
    ++i;
  const std::size_t digitsStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    ++i;
  if (i == digitsStart)
    return false;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fractionStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    if (i == fractionStart)
      return false;
  }
  return i == text.size();
}

namespace {
bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The first character after any blanks; 0 when there is none.
char firstShown(std::string_view text) {
  for (char c : text)
    if (!isBlankByte(c))
      return c;
  return 0;
}

// text must not be a view of scratch, which is overwritten before text is read.
std::string_view withApostrophe(std::string_view text, std::string &scratch) {
  scratch.assign("'");
  scratch.append(text);
  return scratch;
}
} // namespace

// "-5" passes as a number, while "-5+A1" and "=A1" get the apostrophe. Leading blanks are skipped
// for the first character but not by isDecimalText, so " -5" gets it too.
std::string_view spreadsheetSafe(std::string_view text, std::string &scratch) {
  const char first = firstShown(text);
  if ((first != '=' && first != '+' && first != '-' && first != '@') || isDecimalText(text))
    return text;
  return withApostrophe(text, scratch);
}

// Looser than spreadsheetSafe about signs: "+5" and "-5 TL" stay as they are, while "-5*2" and
// "-A1" get the apostrophe.
std::string_view spreadsheetSafeShown(std::string_view text, std::string &scratch) {
  std::size_t at = 0;
  while (at < text.size() && isBlankByte(text[at]))
    ++at;
  if (at == text.size())
    return text;
  const char first = text[at];
  if (first == '=' || first == '@')
    return withApostrophe(text, scratch);
  if (first != '+' && first != '-')
    return text;
  // A sign before a digit is a number, or a text such as "-5 TL" that no spreadsheet runs, unless an
  // operator, a call, a reference to another sheet or a link to a program follows.
  if (at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9' &&
      text.find_first_of("=+-*/^&|!()<>%:", at + 1) == std::string_view::npos)
    return text;
  return withApostrophe(text, scratch);
}

namespace {
// Where wellFormedUtf8 must change something: a NUL, or ED followed by A0..BF (an encoded surrogate).
bool replacedAt(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  return byte == 0 || (byte == 0xED && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xA0);
}
} // namespace

std::string_view wellFormedUtf8(std::string_view text, std::string &scratch) {
  std::size_t at = 0;
  for (; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte == 0 || byte == 0xED) && replacedAt(text, at))
      break;
  }
  if (at == text.size())
    return text;
  scratch.assign(text.substr(0, at));
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '\0') {
      scratch.append("\xEF\xBF\xBD");
    } else if (i + 2 < text.size() && replacedAt(text, i)) {
      // The three bytes of an encoded surrogate become one U+FFFD; the loop's own step passes the
      // first and i += 2 the others.
      scratch.append("\xEF\xBF\xBD");
      i += 2;
    } else {
      scratch.push_back(text[i]);
    }
  }
  return scratch;
}

// Quotes only when needed and doubles inner quotes: a"b becomes "a""b". A tab leads to quotes
// whatever the delimiter is.
void appendDelimitedField(std::string &out, std::string_view text, char delimiter) {
  bool quoted = false;
  for (char c : text)
    if (c == '"' || c == '\r' || c == '\n' || c == '\t' || c == delimiter) {
      quoted = true;
      break;
    }
  if (!quoted) {
    out.append(text);
    return;
  }
  out.push_back('"');
  for (char c : text) {
    if (c == '"')
      out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}
