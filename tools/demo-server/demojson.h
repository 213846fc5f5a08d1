#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The demo server's reply values: members keep their order, so records read like a real server's.
struct DemoJson {
  enum class Kind { Null, Bool, Int, Double, String, Array, Object, Raw };

  Kind kind = Kind::Null;
  bool boolean = false;
  int64_t integer = 0;
  double number = 0;
  std::string text;
  std::vector<DemoJson> items;
  std::vector<std::pair<std::string, DemoJson>> members;

  DemoJson() = default;
  DemoJson(bool b) : kind(Kind::Bool), boolean(b) {}
  DemoJson(int i) : kind(Kind::Int), integer(i) {}
  DemoJson(int64_t i) : kind(Kind::Int), integer(i) {}
  DemoJson(double d) : kind(Kind::Double), number(d) {}
  DemoJson(const char *s) : kind(Kind::String), text(s) {}
  DemoJson(std::string s) : kind(Kind::String), text(std::move(s)) {}

  static DemoJson array() {
    DemoJson j;
    j.kind = Kind::Array;
    return j;
  }
  // JSON text written out as it stands; a long listing is written record by record instead of kept as
  // a tree of values.
  static DemoJson raw(std::string json) {
    DemoJson j;
    j.kind = Kind::Raw;
    j.text = std::move(json);
    return j;
  }
  static DemoJson object() {
    DemoJson j;
    j.kind = Kind::Object;
    return j;
  }
  DemoJson &add(std::string key, DemoJson value) & {
    members.emplace_back(std::move(key), std::move(value));
    return *this;
  }
  // On a temporary (DemoJson::object().add(…)…) the chain hands the value on instead of a copy of it.
  DemoJson &&add(std::string key, DemoJson value) && { return std::move(add(std::move(key), std::move(value))); }
  DemoJson &push(DemoJson value) & {
    items.push_back(std::move(value));
    return *this;
  }
  DemoJson &&push(DemoJson value) && { return std::move(push(std::move(value))); }
  const DemoJson *find(const std::string &key) const {
    for (const auto &[k, v] : members)
      if (k == key)
        return &v;
    return nullptr;
  }
  bool isNumber() const { return kind == Kind::Int || kind == Kind::Double; }
  double toDouble() const { return kind == Kind::Int ? static_cast<double>(integer) : number; }
};

// Appends the compact JSON text of `value` (UTF-8 left as it is) to `out`.
void appendJson(const DemoJson &value, std::string &out);
std::string toJson(const DemoJson &value);
