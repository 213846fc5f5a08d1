#include "demobodyrewrite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// One past the closing quote of the string literal that opens at `open` (or the end of the text).
size_t literalEnd(const std::string &text, size_t open) {
  size_t i = open + 1;
  while (i < text.size() && text[i] != '"')
    i += text[i] == '\\' ? 2 : 1;
  return std::min(i + 1, text.size());
}

size_t skipBlanks(const std::string &text, size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  return i;
}

// One past the value that starts at `i`: a string, an object or a list with all it holds, or a number
// or word.
size_t valueEnd(const std::string &text, size_t i) {
  if (i >= text.size())
    return i;
  if (text[i] == '"')
    return literalEnd(text, i);
  if (text[i] != '{' && text[i] != '[') {
    while (i < text.size() && std::string_view(",}] \t\n\r").find(text[i]) == std::string_view::npos)
      ++i;
    return i;
  }
  size_t depth = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      i = literalEnd(text, i);
      continue;
    }
    if (c == '{' || c == '[')
      ++depth;
    else if ((c == '}' || c == ']') && --depth == 0)
      return i + 1;
    ++i;
  }
  return i;
}

// The member name that the key literal text[open, end) stands for, its escapes decoded.
QString memberName(const std::string &text, size_t open, size_t end) {
  const std::string_view literal(text.data() + open, end - open);
  if (literal.size() < 2)
    return {};
  if (literal.find('\\') == std::string_view::npos)
    return QString::fromUtf8(literal.data() + 1, static_cast<qsizetype>(literal.size() - 2));
  const QByteArray list = "[" + QByteArray(literal.data(), static_cast<qsizetype>(literal.size())) + "]";
  return QJsonDocument::fromJson(list).array().at(0).toString();
}

bool isSecretName(QString name) {
  // Full lower case turns "İ" into "i" and a combining dot; the dotless "ı" and "ş" stand for i and s.
  name = name.toLower();
  name.remove(QChar(0x0307));
  name.replace(QChar(0x0131), QLatin1Char('i')).replace(QChar(0x015F), QLatin1Char('s'));
  return name == QLatin1String("password") || name == QLatin1String("parola") || name == QLatin1String("sifre") ||
         name == QLatin1String("apikey");
}

} // namespace

std::optional<std::string> maskSecrets(const std::string &body) {
  // The service's own reading decides what is JSON; the walk below then only has to follow a sound text.
  const std::string standard = standardiseJson(body);
  QJsonParseError error{};
  QJsonDocument::fromJson(QByteArray(standard.data(), static_cast<qsizetype>(standard.size())), &error);
  if (error.error != QJsonParseError::NoError)
    return std::nullopt;

  std::string out;
  out.reserve(body.size());
  std::vector<char> open; // the objects and lists the walk is inside
  bool atKey = false;
  size_t copied = 0; // body[0, copied) is in `out`
  size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (c == '{' || c == '[') {
      open.push_back(c);
      atKey = c == '{';
    } else if (c == '}' || c == ']') {
      if (!open.empty())
        open.pop_back();
      atKey = false;
    } else if (c == ',') {
      atKey = !open.empty() && open.back() == '{';
    } else if (c == '"') {
      const size_t end = literalEnd(body, i);
      if (!atKey) {
        i = end;
        continue;
      }
      atKey = false;
      const size_t value = skipBlanks(body, skipBlanks(body, end) + 1); // past the colon
      if (!isSecretName(memberName(body, i, end))) {
        i = end;
        continue;
      }
      out.append(body, copied, value - copied);
      out += "\"***\"";
      copied = i = valueEnd(body, value);
      continue;
    }
    ++i;
  }
  out.append(body, copied);
  return out;
}

std::string standardiseJson(const std::string &body) {
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (c == '"') {
      const size_t start = i++;
      while (i < body.size() && body[i] != '"')
        i += body[i] == '\\' ? 2 : 1;
      i = std::min(i + 1, body.size());
      out.append(body, start, i - start);
      continue;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      const size_t start = i;
      while (i < body.size() && ((body[i] >= 'A' && body[i] <= 'Z') || (body[i] >= 'a' && body[i] <= 'z')))
        ++i;
      const std::string word = body.substr(start, i - start);
      if (word == "NaN" || word == "Infinity" || word == "None") {
        if (word == "Infinity" && !out.empty() && out.back() == '-')
          out.pop_back();
        out += "null";
      } else if (word == "True") {
        out += "true";
      } else if (word == "False") {
        out += "false";
      } else {
        out += word;
      }
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

bool mayHoldSecretName(const std::string &body) {
  std::string folded = body;
  for (char &c : folded)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  // "fre" stands for sifre, şifre and ŞİFRE alike (the dotted capital I is no ASCII letter), "\\u" for a
  // name spelled with escapes.
  for (const char *part : {"password", "parola", "fre", "apikey", "\\u"})
    if (folded.find(part) != std::string::npos)
      return true;
  return false;
}
