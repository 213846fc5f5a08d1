#pragma once

#include "table/recordtable.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// Which rows hold a text in some column, or in one: compared without regard to case under Turkish
// rules ("ı" finds "I", "i" finds "İ"), in the cells as they read (see cellText). An empty text keeps
// every row. With `ignoreMarks` the Turkish letters' marks are not looked at either ("kilic" finds
// "Kılıç", see TurkishLowercase::fold). Gives one flag per row of the table, or nothing when `cancel` was set on the
// way.
std::optional<std::vector<char>> matchingRows(const RecordTable &table, std::string_view text,
                                              std::optional<std::size_t> column,
                                              const std::atomic<bool> *cancel = nullptr, bool ignoreMarks = false);
