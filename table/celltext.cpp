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

std::string_view spreadsheetSafe(std::string_view text, std::string &scratch) {
  if (text.empty())
    return text;
  const char first = text.front();
  if ((first != '=' && first != '+' && first != '-' && first != '@') || isDecimalText(text))
    return text;
  scratch.assign("'");
  scratch.append(text);
  return scratch;
}

std::string_view wellFormedUtf8(std::string_view text, std::string &scratch) {
  // An encoded surrogate is ED followed by A0..BF.
  std::size_t at = 0;
  for (; at + 1 < text.size(); ++at)
    if (static_cast<unsigned char>(text[at]) == 0xED && static_cast<unsigned char>(text[at + 1]) >= 0xA0)
      break;
  if (at + 1 >= text.size())
    return text;
  scratch.assign(text.substr(0, at));
  for (std::size_t i = at; i < text.size(); ++i) {
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xED &&
        static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
      scratch.append("\xEF\xBF\xBD");
      i += 2;
    } else {
      scratch.push_back(text[i]);
    }
  }
  return scratch;
}

void appendDelimitedField(std::string &out, std::string_view text, char delimiter) {
  if (text.find_first_of(std::string_view{"\"\r\n", 3}) == std::string_view::npos &&
      text.find(delimiter) == std::string_view::npos) {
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
