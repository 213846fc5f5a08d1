// The member order of the reply layout: an object's members sorted by key, and the shapes of the last
// few objects remembered.
#include "values/keyorder.h"

#include "values/scalarforms.h"

#include <algorithm>

namespace replylayout {

namespace {

// Order of object keys: texts by code point; other keys (never in replies) by kind, numbers by value.
int keyRank(const WsValue &k) {
  switch (k.kind()) {
  case Kind::Boolean:
  case Kind::Integer:
  case Kind::Float:
    return 0;
  case Kind::Text:
    return 1;
  default:
    return 2 + static_cast<int>(k.kind());
  }
}

double numericValue(const WsValue &k) {
  if (k.kind() == Kind::Boolean)
    return k.asBool() ? 1 : 0;
  if (k.kind() == Kind::Integer)
    return k.asInteger().get_d();
  return k.asDouble();
}

bool keyLess(const WsValue &a, const WsValue &b) {
  if (a.kind() == Kind::Text && b.kind() == Kind::Text)
    return a.utf8View() < b.utf8View(); // UTF-8 byte order is code point order
  int ra = keyRank(a), rb = keyRank(b);
  if (ra != rb)
    return ra < rb;
  if (ra == 0)
    return numericValue(a) < numericValue(b);
  return false;
}

} // namespace

const MemberOrders::Shape &MemberOrders::shapeOf(const WsValue &object) {
  const auto &ms = object.members();
  std::size_t n = ms.size();
  bool cacheable = true;
  for (const auto &m : ms)
    cacheable = cacheable && m.first.isText();
  if (cacheable) {
    for (const Shape &shape : shapes_) {
      if (shape.keys.size() != n || n == 0)
        continue;
      std::size_t i = 0;
      while (i < n && shape.keys[i] == ms[i].first.utf8View().data())
        ++i;
      if (i == n)
        return shape;
    }
  }
  Shape &shape = cacheable ? shapes_[nextShape_++ % shapes_.size()] : scratchShape_;
  shape.keys.resize(n);
  shape.order.resize(n);
  shape.keyLengths.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    shape.keys[i] = cacheable ? ms[i].first.utf8View().data() : nullptr;
    shape.order[i] = static_cast<std::uint32_t>(i);
  }
  auto less = [&](std::uint32_t a, std::uint32_t b) { return keyLess(ms[a].first, ms[b].first); };
  if (!std::is_sorted(shape.order.begin(), shape.order.end(), less))
    std::stable_sort(shape.order.begin(), shape.order.end(), less);
  for (std::size_t i = 0; i < n; ++i)
    shape.keyLengths[i] = static_cast<std::uint32_t>(scalarLength(ms[shape.order[i]].first, scratch_));
  return shape;
}

} // namespace replylayout
