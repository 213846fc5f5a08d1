// Equality of values: key equality and the hash that agrees with it (1, 1.0, True and 1+0j are one
// key), and the structural equality of the tests.
#include "values/wsvalue.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

// An integer (mpz) against a double, exactly.
bool integerEqualsDouble(const mpz_class &z, double d) {
  if (std::isnan(d))
    return false;
  return mpz_cmp_d(z.get_mpz_t(), d) == 0;
}

// A 64-bit integer against a double, exactly.
bool integerEqualsDouble(long long i, double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::trunc(d))
    return false; // NaN, the infinities and everything beyond 64 bits too
  return static_cast<long long>(d) == i;
}

std::size_t mixHash(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
std::size_t hashDouble(double d) {
  if (d == 0)
    d = 0; // -0.0 equals 0.0
  return std::hash<double>{}(d);
}
// Integral values that fit 64 bits hash as integers, whatever their kind, so that 2, 2.0 and
// 2+0j meet; every other real value hashes as the double it equals.
std::size_t hashReal(double d) {
  if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
    return std::hash<long long>{}(static_cast<long long>(d));
  return hashDouble(d);
}
} // namespace

std::size_t WsValue::keyHash(const WsValue &v) {
  switch (v.kind_) {
  case Kind::Boolean:
    return std::hash<long long>{}(v.flag_ ? 1 : 0);
  case Kind::Integer:
    // An integer beyond 64 bits can only equal a float when the float holds it exactly.
    return v.fitsInt64() ? std::hash<long long>{}(v.asInt64())
                         : hashDouble(static_cast<const mpz_class *>(v.ptr())->get_d());
  case Kind::Float:
    return hashReal(v.asDouble());
  case Kind::Complex:
    return v.imagPart() == 0 ? hashReal(v.realPart()) : mixHash(hashDouble(v.realPart()), hashDouble(v.imagPart()));
  case Kind::Text:
    return std::hash<std::string_view>{}(v.utf8View());
  case Kind::Bytes:
    return mixHash(1, std::hash<std::string>{}(v.asBytes()));
  case Kind::List: {
    std::size_t h = 2;
    for (const WsValue &e : v.elements())
      h = mixHash(h, keyHash(e));
    return h;
  }
  default:
    return static_cast<std::size_t>(v.kind_);
  }
}

bool WsValue::keyEquals(const WsValue &a, const WsValue &b) {
  auto numeric = [](Kind k) {
    return k == Kind::Boolean || k == Kind::Integer || k == Kind::Float || k == Kind::Complex;
  };
  if (numeric(a.kind_) && numeric(b.kind_)) {
    double aim = a.kind_ == Kind::Complex ? a.imagPart() : 0.0;
    double bim = b.kind_ == Kind::Complex ? b.imagPart() : 0.0;
    if (aim != bim)
      return false;
    // Compare the real parts: booleans and integers exactly, floats and complex parts as doubles.
    auto isExact = [](const WsValue &v) { return v.kind_ == Kind::Boolean || v.kind_ == Kind::Integer; };
    // Booleans and integers of 64 bits as long long; a big integer stays where it is.
    auto small = [](const WsValue &v) { return v.kind_ == Kind::Boolean || v.flag_; };
    auto exact = [](const WsValue &v) -> long long { return v.kind_ == Kind::Boolean ? v.flag_ : v.asInt64(); };
    auto big = [](const WsValue &v) -> const mpz_class & { return *static_cast<const mpz_class *>(v.ptr()); };
    auto real = [](const WsValue &v) { return v.kind_ == Kind::Complex ? v.realPart() : v.asDouble(); };
    auto equalsDouble = [&](const WsValue &v, double d) {
      return small(v) ? integerEqualsDouble(exact(v), d) : integerEqualsDouble(big(v), d);
    };
    if (isExact(a) && isExact(b)) {
      if (small(a) != small(b))
        return false; // an integer has one form: big ones lie beyond 64 bits
      return small(a) ? exact(a) == exact(b) : big(a) == big(b);
    }
    if (isExact(a))
      return equalsDouble(a, real(b));
    if (isExact(b))
      return equalsDouble(b, real(a));
    return real(a) == real(b);
  }
  if (a.kind_ != b.kind_)
    return false;
  switch (a.kind_) {
  case Kind::Null:
  case Kind::Ellipsis:
    return true;
  case Kind::Text:
    return a.utf8View() == b.utf8View();
  case Kind::Bytes:
    return a.asBytes() == b.asBytes();
  case Kind::List: {
    const auto &x = a.elements(), &y = b.elements();
    if (x.size() != y.size())
      return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!keyEquals(x[i], y[i]))
        return false;
    return true;
  }
  default:
    return &a == &b;
  }
}

bool WsValue::operator==(const WsValue &other) const {
  // Iterative, so deep trees compare without deep recursion.
  std::vector<std::pair<const WsValue *, const WsValue *>> stack{{this, &other}};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    if (a->kind_ != b->kind_)
      return false;
    switch (a->kind_) {
    case Kind::Null:
    case Kind::Ellipsis:
      break;
    case Kind::Boolean:
      if (a->flag_ != b->flag_)
        return false;
      break;
    case Kind::Integer:
      if (a->flag_ != b->flag_ ||
          (a->flag_ ? a->asInt64() != b->asInt64()
                    : *static_cast<const mpz_class *>(a->ptr()) != *static_cast<const mpz_class *>(b->ptr())))
        return false;
      break;
    case Kind::Float:
      if (!(std::isnan(a->asDouble()) && std::isnan(b->asDouble())) &&
          std::memcmp(a->payload_, b->payload_, sizeof(double)) != 0)
        return false;
      break;
    case Kind::Text:
      if (a->utf8View() != b->utf8View())
        return false;
      break;
    case Kind::Bytes:
      if (a->asBytes() != b->asBytes())
        return false;
      break;
    case Kind::Complex:
      if (a->realPart() != b->realPart() || a->imagPart() != b->imagPart())
        return false;
      break;
    case Kind::List:
    case Kind::Set: {
      const auto &x = a->elements(), &y = b->elements();
      if (x.size() != y.size())
        return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        stack.emplace_back(&x[i], &y[i]);
      break;
    }
    case Kind::Object: {
      const auto &x = a->members(), &y = b->members();
      if (x.size() != y.size())
        return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        stack.emplace_back(&x[i].first, &y[i].first);
        stack.emplace_back(&x[i].second, &y[i].second);
      }
      break;
    }
    }
  }
  return true;
}
