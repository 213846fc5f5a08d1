#pragma once

#include "table/recordtable.h"
#include "table/rowsort.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What a table shows: its rows sorted by one column (or in the reply's order) and kept by a filter.
// Holds row numbers only; sorting keeps the filter and filtering keeps the order.
class TableRows {
public:
  explicit TableRows(const RecordTable &table);

  const RecordTable &table() const { return table_; }
  // The rows shown, in their order: indices into the table.
  std::span<const std::uint32_t> rows() const { return shown_; }
  std::size_t size() const { return shown_.size(); }

  void sortBy(std::optional<std::size_t> column, SortOrder order = SortOrder::Ascending);
  std::optional<std::size_t> sortColumn() const { return sortColumn_; }
  SortOrder sortOrder() const { return order_; }
  // One flag per row of the table (see matchingRows); an empty vector keeps all.
  void setKept(std::vector<char> kept);

private:
  void gather();

  const RecordTable &table_;
  std::vector<std::uint32_t> ordered_; // every row, in the sort order
  std::vector<char> kept_;
  std::vector<std::uint32_t> shown_;
  std::optional<std::size_t> sortColumn_;
  SortOrder order_ = SortOrder::Ascending;
};
