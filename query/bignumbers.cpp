/*
 * Gives large integers in a query result back the digits they had in the reply. The constructor
 * walks the reply once, filing large integers under their nearest double and noting large whole
 * floats. Later restore() walks the result and looks up its large numbers by the same key, so both
 * walks must round alike.
 */
#include "query/bignumbers.h"

#include "query/queryrun.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The double that jq reads for an integer: the nearest one (infinity beyond the largest).
double nearestDouble(const WsValue &integer) {
  if (integer.fitsInt64())
    return static_cast<double>(integer.asInt64());
  // Going through decimal text rounds to the nearest double, whereas GMP's own get_d() truncates
  // and could give a different key.
  const std::string digits = integer.asInteger().get_str();
  return std::strtod(digits.c_str(), nullptr);
}

bool beyondEdge(const WsValue &integer) {
  if (!integer.fitsInt64())
    return true;
  // The edge itself counts: 9007199254740993 rounds to 9007199254740992, so a result showing 2^53
  // may stand for either.
  const long long i = integer.asInt64();
  return i >= 9007199254740992LL || i <= -9007199254740992LL;
}

// A double beyond 2^53 that holds a whole number (or an infinity): where jq may have rounded.
bool bigWholeDouble(double d) { return std::isinf(d) || (std::fabs(d) >= kExactDoubleEdge && d == std::trunc(d)); }

// Encoded surrogates (ED A0..BF) are how the value layer keeps lone surrogates in UTF-8.
bool holdsSurrogate(std::string_view utf8) {
  const char *p = utf8.data();
  const char *end = p + utf8.size();
  while ((p = static_cast<const char *>(std::memchr(p, '\xED', static_cast<std::size_t>(end - p)))) != nullptr) {
    // ED also starts ordinary characters: U+D7FF is ED 9F BF, while the surrogate U+D800 is ED A0
    // 80, so the second byte decides.
    if (end - p >= 2 && static_cast<unsigned char>(p[1]) >= 0xA0)
      return true;
    ++p;
  }
  return false;
}

// Visits every value of a tree without recursion (replies may be nested thousands deep).
template <class Visit> void forEachValue(const WsValue &root, Visit visit) {
  std::vector<const WsValue *> pending{&root};
  while (!pending.empty()) {
    const WsValue *v = pending.back();
    pending.pop_back();
    visit(*v);
    for (const WsValue &e : v->elements())
      pending.push_back(&e);
    for (const WsValue::Member &m : v->members()) {
      visit(m.first);
      pending.push_back(&m.second);
    }
  }
}

} // namespace

ReplyNumbers::ReplyNumbers(const WsValue &reply) {
  forEachValue(reply, [this](const WsValue &v) {
    switch (v.kind()) {
    case WsValue::Kind::Integer:
      if (beyondEdge(v)) {
        auto &same = integers_[nearestDouble(v)];
        mpz_class i = v.asInteger();
        // Each distinct integer is kept once, so a list of one means that the double has a single
        // source, however often the reply repeats it.
        bool known = false;
        for (const mpz_class &k : same)
          known = known || k == i;
        if (!known)
          same.push_back(std::move(i));
      }
      break;
    case WsValue::Kind::Float: {
      const double d = v.asDouble();
      if (!std::isfinite(d))
        hasNonFinite_ = true;
      // Infinities go in here too; NaN does not, as it fails every comparison.
      if (bigWholeDouble(d))
        floats_.insert(d);
      break;
    }
    case WsValue::Kind::Text:
      if (!hasLoneSurrogates_ && holdsSurrogate(v.utf8View()))
        hasLoneSurrogates_ = true;
      break;
    default:
      break;
    }
  });
}

void ReplyNumbers::restore(WsValue &result, QueryNumberNotes &notes) const {
  std::vector<WsValue *> pending{&result};
  while (!pending.empty()) {
    WsValue *v = pending.back();
    pending.pop_back();
    double d;
    if (v->kind() == WsValue::Kind::Integer && v->fitsInt64() && beyondEdge(*v))
      d = static_cast<double>(v->asInt64());
    else if (v->kind() == WsValue::Kind::Float && bigWholeDouble(v->asDouble()))
      d = v->asDouble();
    else {
      for (WsValue &e : v->mutableElements())
        pending.push_back(&e);
      for (WsValue::Member &m : v->mutableMembers())
        pending.push_back(&m.second);
      continue;
    }
    // With only 9007199254740993 in the reply, a result of 9007199254740992 becomes ...993 again.
    // Had the reply held both, the list would have two entries and the number stays as it is,
    // counted as ambiguous.
    auto found = integers_.find(d);
    if (found != integers_.end() && found->second.size() == 1) {
      *v = WsValue::integer(found->second.front());
      ++notes.restored;
    } else if (found != integers_.end()) {
      ++notes.ambiguous;
    } else if (!floats_.contains(d)) {
      ++notes.inexact;
    }
  }
}
