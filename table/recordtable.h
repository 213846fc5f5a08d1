#pragma once

#include "values/wsvalue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The records of one list as a table, read where they lie in the reply's tree: a row is an element of
// the list, a column a key. Columns are the union of the records' keys in the order they are first met;
// elements that are not objects fill one more column of their own, after the keys. Only the column
// names and, for each row, the number of its shape are kept; the tree must outlive the table.
class RecordTable {
public:
  static constexpr std::uint32_t kNoMember = UINT32_MAX;

  // `list` must be a list.
  explicit RecordTable(const WsValue &list);

  std::size_t rowCount() const { return rows_.size(); }
  std::size_t columnCount() const { return columns_.size(); }
  const std::string &columnName(std::size_t column) const { return columns_[column]; }
  // The column that holds the elements that are not objects.
  bool isElementColumn(std::size_t column) const { return column == elementColumn_; }
  // The column of a key, or columnCount() when no record has it.
  std::size_t columnOf(std::string_view key) const;

  const WsValue &record(std::size_t row) const { return rows_[row]; }
  // The value of a cell, or nullptr when the record has no such member (a missing cell).
  const WsValue *cell(std::size_t row, std::size_t column) const {
    const WsValue &r = rows_[row];
    if (r.kind() != WsValue::Kind::Object)
      return column == elementColumn_ ? &r : nullptr;
    const std::uint32_t shape = shapeOfRow_[row];
    if (shape != kNoShape) {
      const std::uint32_t member = shapes_[shape * columns_.size() + column];
      return member == kNoMember ? nullptr : &r.members()[member].second;
    }
    return findCell(r, column);
  }

private:
  static constexpr std::uint32_t kNoShape = UINT32_MAX;
  static constexpr std::size_t kMaxShapes = 1024;

  const WsValue *findCell(const WsValue &record, std::size_t column) const;

  std::span<const WsValue> rows_;
  std::vector<std::string> columns_;
  std::size_t elementColumn_ = SIZE_MAX;
  // For each shape (a sequence of keys met in some record), the member index of each column; each
  // row's shape, or kNoShape past kMaxShapes different ones (then cells are looked up by name).
  std::vector<std::uint32_t> shapes_;
  std::vector<std::uint32_t> shapeOfRow_;
};
