#include "table/rowsort.h"

#include "table/celltext.h"
#include "table/turkishtext.h"
#include "values/valuetext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {
// Kinds in their order; missing cells are handled apart.
enum Rank : std::uint8_t { Number, Text, Boolean, Null, Nested, Missing };

struct Key {
  std::uint32_t row;
  Rank rank;
  double number = 0; // numbers and numeric texts; booleans as 0 and 1
  const WsValue *value = nullptr;
  std::uint32_t keyStart = 0, keyLength = 0; // texts: the start of the sort key in the shared buffer
  bool keyCut = false;                       // the key goes on beyond that start
};

// Bytes of a text's sort key made before sorting: enough to tell most texts apart, and far less work
// than whole keys for long texts; texts whose keys begin alike are compared whole.
constexpr std::size_t kKeyStart = 40;

// -1, 0 or 1 for two numbers of equal approximation: exact for integers of any size.
int exactCompare(const WsValue &a, const WsValue &b) {
  using Kind = WsValue::Kind;
  if (a.kind() == Kind::Integer && b.kind() == Kind::Integer) {
    if (a.fitsInt64() && b.fitsInt64())
      return (a.asInt64() > b.asInt64()) - (a.asInt64() < b.asInt64());
    return cmp(a.asInteger(), b.asInteger()) < 0 ? -1 : cmp(a.asInteger(), b.asInteger()) > 0;
  }
  if (a.kind() == Kind::Integer && b.kind() == Kind::Float) {
    if (std::isnan(b.asDouble()))
      return -1; // not-a-number after every number
    const int c = cmp(a.asInteger(), b.asDouble());
    return (c > 0) - (c < 0);
  }
  if (a.kind() == Kind::Float && b.kind() == Kind::Integer)
    return -exactCompare(b, a);
  return 0;
}

double approximation(const WsValue &v) {
  if (v.kind() == WsValue::Kind::Float)
    return v.asDouble();
  if (v.fitsInt64())
    return static_cast<double>(v.asInt64());
  return v.asInteger().get_d(); // beyond the doubles' range it still orders by sign
}
} // namespace

std::vector<std::uint32_t> sortRows(const RecordTable &table, std::span<const std::uint32_t> rows, std::size_t column,
                                    SortOrder order) {
  std::vector<Key> keys;
  keys.reserve(rows.size());
  std::string textKeys;
  TurkishCollation collation;
  for (const std::uint32_t row : rows) {
    Key key{row, Missing};
    if (const WsValue *v = table.cell(row, column)) {
      key.value = v;
      switch (v->kind()) {
      case WsValue::Kind::Integer:
      case WsValue::Kind::Float:
        key.rank = Number;
        key.number = approximation(*v);
        if (std::isnan(key.number))
          key.number = INFINITY; // after every number
        break;
      case WsValue::Kind::Text:
        if (isDecimalText(v->utf8View())) {
          key.rank = Number;
          key.number = decimalToDouble(v->utf8View());
          key.value = nullptr;
        } else {
          key.rank = Text;
          key.keyStart = static_cast<std::uint32_t>(textKeys.size());
          key.keyCut = collation.appendSortKeyStart(textKeys, v->utf8View(), kKeyStart);
          key.keyLength = static_cast<std::uint32_t>(textKeys.size() - key.keyStart);
        }
        break;
      case WsValue::Kind::Boolean:
        key.rank = Boolean;
        key.number = v->asBool();
        break;
      case WsValue::Kind::Null:
        key.rank = Null;
        break;
      default:
        key.rank = Nested;
        break;
      }
    }
    keys.push_back(key);
  }
  const char *const buffer = textKeys.data();
  // -1, 0, 1 in ascending order.
  auto compare = [buffer, &collation](const Key &a, const Key &b) -> int {
    if (a.rank != b.rank)
      return a.rank < b.rank ? -1 : 1;
    switch (a.rank) {
    case Number:
    case Boolean:
      if (a.number != b.number)
        return a.number < b.number ? -1 : 1;
      return a.value && b.value ? exactCompare(*a.value, *b.value) : 0;
    case Text: {
      const int c = std::memcmp(buffer + a.keyStart, buffer + b.keyStart, std::min(a.keyLength, b.keyLength));
      if (c != 0)
        return c < 0 ? -1 : 1;
      if (a.keyCut && b.keyCut)
        return collation.compare(a.value->utf8View(), b.value->utf8View());
      return (a.keyLength > b.keyLength) - (a.keyLength < b.keyLength);
    }
    default:
      return 0;
    }
  };
  if (order == SortOrder::Ascending)
    std::stable_sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) { return compare(a, b) < 0; });
  else
    std::stable_sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
      if ((a.rank == Missing) != (b.rank == Missing))
        return b.rank == Missing;
      return compare(a, b) > 0;
    });
  std::vector<std::uint32_t> sorted;
  sorted.reserve(keys.size());
  for (const Key &key : keys)
    sorted.push_back(key.row);
  return sorted;
}
