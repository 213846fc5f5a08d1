#include "demojson.h"
#include "common/hexdigits.h"

#include <charconv>
#include <cmath>

namespace {

void appendString(const std::string &text, std::string &out) {
  out += '"';
  size_t plainFrom = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x20 && u != '"' && u != '\\')
      continue;
    out.append(text, plainFrom, i - plainFrom);
    plainFrom = i + 1;
    switch (u) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      out += "\\u00";
      out += kHexDigits[u >> 4];
      out += kHexDigits[u & 15];
    }
  }
  out.append(text, plainFrom, std::string::npos);
  out += '"';
}

} // namespace

void appendJson(const DemoJson &value, std::string &out) {
  switch (value.kind) {
  case DemoJson::Kind::Null:
    out += "null";
    break;
  case DemoJson::Kind::Bool:
    out += value.boolean ? "true" : "false";
    break;
  case DemoJson::Kind::Int:
    out += std::to_string(value.integer);
    break;
  case DemoJson::Kind::Double: {
    if (!std::isfinite(value.number)) {
      out += "null";
      break;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.number);
    std::string digits(buffer, result.ptr);
    if (digits.find_first_of(".eE") == std::string::npos)
      digits += ".0";
    out += digits;
    break;
  }
  case DemoJson::Kind::String:
    appendString(value.text, out);
    break;
  case DemoJson::Kind::Raw:
    out += value.text;
    break;
  case DemoJson::Kind::Array: {
    out += '[';
    bool first = true;
    for (const auto &item : value.items) {
      if (!first)
        out += ", ";
      first = false;
      appendJson(item, out);
    }
    out += ']';
    break;
  }
  case DemoJson::Kind::Object: {
    out += '{';
    bool first = true;
    for (const auto &[key, item] : value.members) {
      if (!first)
        out += ", ";
      first = false;
      appendString(key, out);
      out += ": ";
      appendJson(item, out);
    }
    out += '}';
    break;
  }
  }
}

std::string toJson(const DemoJson &value) {
  std::string out;
  appendJson(value, out);
  return out;
}
