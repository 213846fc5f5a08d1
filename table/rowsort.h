#pragma once

#include "table/recordtable.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

enum class SortOrder { Ascending, Descending };

// The rows (indices into the table) in the order of one column: numbers by value (integers of any size
// exactly, and texts that are plain decimal numbers among them), then texts by Turkish collation, then
// False and True, then None, then lists and objects; missing cells come last in either order. Rows
// that compare equal keep their order in `rows`.
std::vector<std::uint32_t> sortRows(const RecordTable &table, std::span<const std::uint32_t> rows, std::size_t column,
                                    SortOrder order);
