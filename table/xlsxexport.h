#pragma once

#include "table/exportfile.h"
#include "table/recordtable.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

struct XlsxOptions {
  std::string sheetName = "Tablo";
  bool replaceReadOnly = false; // else a read-only file at the target is refused
};

// The table as an XLSX workbook of one sheet: a bold header row of the column names, frozen and with
// a filter, then the rows in the order given, columns as wide as their texts (up to a limit). Numbers
// are numbers, except integers beyond 2^53 and not-a-number or infinities, which a spreadsheet cannot
// hold exactly and are written as texts; True and False are booleans; nulls are empty cells; texts
// stay texts (a code "007" keeps its zeros), a NUL in them U+FFFD as in CSV; lists and objects are
// their one-line form. Texts beyond a cell's 32,767 characters (UTF-16 units, as a spreadsheet counts
// them) are cut (counted in the outcome). The file appears whole or not at all. Throws WsFailure.
ExportOutcome exportXlsx(const std::filesystem::path &file, const RecordTable &table,
                         std::span<const std::uint32_t> rows, const ExportProgress &progress = {},
                         const XlsxOptions &options = {});
