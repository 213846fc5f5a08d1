/*
 * Lays a table over a list of records without copying their values. The constructor goes through
 * the rows twice: first to settle the columns, then to give each object a shape, a block in
 * shapes_ that maps columns to member positions. cell() reads that block directly and falls back
 * to findCell for rows without a shape. Both passes compare a record with the previous object
 * first, which spares the hashing when neighbours have the same keys.
 */
#include "table/recordtable.h"

#include <unordered_map>

namespace {
// The keys of an object, one after the other with their lengths: identifies a shape.
std::string shapeKey(const WsValue &record) {
  std::string key;
  for (const auto &member : record.members()) {
    const std::string_view k = member.first.isText() ? member.first.utf8View() : std::string_view();
    const auto length = static_cast<std::uint32_t>(k.size());
    // The length in front keeps the keys "ab", "c" apart from "a", "bc". Order counts too, because
    // a shape stores member positions.
    key.append(reinterpret_cast<const char *>(&length), sizeof length);
    key.append(k);
  }
  return key;
}

bool sameKeys(const WsValue &a, const WsValue &b) {
  const auto ma = a.members(), mb = b.members();
  if (ma.size() != mb.size())
    return false;
  // Keys must match in position as well as in name. A key that is not text makes the result false,
  // which merely sends the record through the full lookup.
  for (std::size_t i = 0; i < ma.size(); ++i)
    if (!ma[i].first.isText() || !mb[i].first.isText() || ma[i].first.utf8View() != mb[i].first.utf8View())
      return false;
  return true;
}
} // namespace

RecordTable::RecordTable(const WsValue &list) : rows_(list.elements()) {
  // Columns first: the union of all keys, in the order they are first met.
  std::unordered_map<std::string_view, std::uint32_t> columnIndex;
  std::vector<std::string> names;
  std::vector<std::string_view> keysOfShape; // scratch
  bool hasElements = false;
  const WsValue *previous = nullptr;
  for (const WsValue &record : rows_) {
    if (record.kind() != WsValue::Kind::Object) {
      hasElements = true;
      continue;
    }
    if (previous != nullptr && sameKeys(*previous, record))
      continue;
    previous = &record;
    for (const auto &member : record.members()) {
      const std::string_view k = member.first.isText() ? member.first.utf8View() : std::string_view();
      if (!columnIndex.contains(k)) {
        columnIndex.emplace(k, static_cast<std::uint32_t>(columns_.size()));
        columns_.emplace_back(k);
      }
    }
  }
  if (hasElements) {
    // Added after the first pass so that it comes last. It is known by its index, so a key with
    // the same name still has a column of its own.
    elementColumn_ = columns_.size();
    columns_.emplace_back("(değer)");
  }
  // Then each row's shape: records of one listing nearly always share one.
  std::unordered_map<std::string, std::uint32_t> shapeIds;
  // From here the column count must not change: it is the width of each block in shapes_. Rows
  // that are not objects keep kNoShape.
  shapeOfRow_.assign(rows_.size(), kNoShape);
  previous = nullptr;
  std::uint32_t previousShape = kNoShape;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    const WsValue &record = rows_[row];
    if (record.kind() != WsValue::Kind::Object)
      continue;
    if (previous != nullptr && previousShape != kNoShape && sameKeys(*previous, record)) {
      shapeOfRow_[row] = previousShape;
      continue;
    }
    std::string key = shapeKey(record);
    auto found = shapeIds.find(key);
    std::uint32_t shape = kNoShape;
    if (found != shapeIds.end()) {
      shape = found->second;
    } else if (shapeIds.size() < kMaxShapes) {
      shape = static_cast<std::uint32_t>(shapeIds.size());
      shapeIds.emplace(std::move(key), shape);
      // The new shape's number is also its block's position: with 3 columns, shape 2 takes entries
      // 6 to 8. Entries start as kNoMember, which cell() reports as missing.
      shapes_.resize(shapes_.size() + columns_.size(), kNoMember);
      const auto members = record.members();
      // A repeated key cannot occur (the reader keeps one), so each column gets one member at most.
      for (std::size_t m = 0; m < members.size(); ++m) {
        const std::string_view k = members[m].first.isText() ? members[m].first.utf8View() : std::string_view();
        // With columns kod, ad, fiyat and a record holding ad then kod, the block becomes 1, 0,
        // kNoMember.
        shapes_[shape * columns_.size() + columnIndex.at(k)] = static_cast<std::uint32_t>(m);
      }
    }
    shapeOfRow_[row] = shape;
    previous = &record;
    previousShape = shape;
  }
}

std::size_t RecordTable::columnOf(std::string_view key) const {
  // The element column is passed over, since its name is a label and not a key.
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (c != elementColumn_ && columns_[c] == key)
      return c;
  return columns_.size();
}

const WsValue *RecordTable::findCell(const WsValue &record, std::size_t column) const {
  // Reached from cell() for objects alone, and an object has nothing in the element column.
  if (column == elementColumn_)
    return nullptr;
  for (const auto &member : record.members())
    if (member.first.isText() && member.first.utf8View() == columns_[column])
      return &member.second;
  return nullptr;
}
