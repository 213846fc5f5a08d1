#include "demobodyrewrite.h"

#include <algorithm>

std::string maskPasswords(const std::string &body) {
  // End of the string literal that opens at `open` (one past its closing quote, or the end).
  auto literalEnd = [&](size_t open) {
    size_t i = open + 1;
    while (i < body.size() && body[i] != '"')
      i += body[i] == '\\' ? 2 : 1;
    return std::min(i + 1, body.size());
  };
  auto skipBlanks = [&](size_t i) {
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r'))
      ++i;
    return i;
  };
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    if (body[i] != '"') {
      out += body[i++];
      continue;
    }
    const size_t end = literalEnd(i);
    out.append(body, i, end - i);
    const bool passwordKey = body.compare(i, end - i, "\"password\"") == 0;
    i = end;
    if (!passwordKey)
      continue;
    const size_t colon = skipBlanks(i);
    if (colon >= body.size() || body[colon] != ':')
      continue;
    const size_t value = skipBlanks(colon + 1);
    if (value >= body.size() || body[value] != '"')
      continue;
    out.append(body, i, value - i);
    out += "\"***\"";
    i = literalEnd(value);
  }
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
