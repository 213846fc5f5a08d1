#include "demojson.h"
#include "common/jsonstring.h"

#include <charconv>
#include <cmath>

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
    appendJsonString(out, value.text);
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
      appendJsonString(out, key);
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
