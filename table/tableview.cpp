/*
 * Keeps all rows in sort order beside the filtered list made from them, which is gathered anew
 * whenever the order or the filter changes.
 */
#include "table/tableview.h"

#include <numeric>

TableRows::TableRows(const RecordTable &table) : table_(table), ordered_(table.rowCount()) {
  std::iota(ordered_.begin(), ordered_.end(), 0u);
  shown_ = ordered_;
}

void TableRows::sortBy(std::optional<std::size_t> column, SortOrder order) {
  sortColumn_ = column;
  order_ = order;
  std::vector<std::uint32_t> reply(table_.rowCount());
  // Each sort starts from the table's order, so ties never depend on an earlier sort.
  std::iota(reply.begin(), reply.end(), 0u);
  ordered_ = column ? sortRows(table_, reply, *column, order) : std::move(reply);
  gather();
}

void TableRows::setKept(std::vector<char> kept) {
  kept_ = std::move(kept);
  gather();
}

void TableRows::gather() {
  if (kept_.empty()) {
    shown_ = ordered_;
    return;
  }
  shown_.clear();
  // Flags are looked up by table row, not by position in the order.
  for (const std::uint32_t row : ordered_)
    if (kept_[row])
      shown_.push_back(row);
}
