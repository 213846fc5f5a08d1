/*
 * Lowers the wanted text once, then lowers each cell by the same rule and searches it, setting one
 * flag per row. A row is settled at its first matching cell, and the text buffers are reused from
 * cell to cell. A set cancel flag ends the scan without giving the flags gathered so far.
 */
#include "table/rowfilter.h"

#include "table/celltext.h"
#include "table/turkishtext.h"

#include <algorithm>
#include <functional>
#include <string>

std::optional<std::vector<char>> matchingRows(const RecordTable &table, std::string_view text,
                                              std::optional<std::size_t> column, const std::atomic<bool> *cancel,
                                              bool ignoreMarks) {
  std::vector<char> keep(table.rowCount(), 1);
  if (text.empty())
    return keep;
  TurkishLowercase lowercase;
  // Copied because the view from lower() or fold() is overwritten when the first cell is lowered,
  // and the searcher keeps iterators into this text.
  const std::string needle(ignoreMarks ? lowercase.fold(text) : lowercase.lower(text));
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  std::string scratch;
  auto holds = [&](const WsValue *cell) {
    if (cell == nullptr)
      return false;
    std::string_view cellText;
    if (cell->isText()) {
      cellText = cell->utf8View();
    } else {
      scratch.clear();
      appendCellText(scratch, *cell);
      cellText = scratch;
    }
    const std::string_view lowered = ignoreMarks ? lowercase.fold(cellText) : lowercase.lower(cellText);
    return std::search(lowered.begin(), lowered.end(), searcher) != lowered.end();
  };
  const std::size_t columns = table.columnCount();
  for (std::size_t row = 0; row < table.rowCount(); ++row) {
    // Polled at rows 0, 1024, 2048 and so on, to keep the scan cheap.
    if (cancel && (row & 1023) == 0 && cancel->load(std::memory_order_relaxed))
      return std::nullopt;
    bool found = false;
    if (column)
      found = holds(table.cell(row, *column));
    else
      for (std::size_t c = 0; c < columns && !found; ++c)
        found = holds(table.cell(row, c));
    keep[row] = found;
  }
  return keep;
}
