#pragma once

#include "table/exportfile.h"
#include "table/recordtable.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

struct CsvOptions {
  char delimiter = ','; // ";" for spreadsheets under Turkish settings
  bool byteOrderMark = true;
};

// The table as CSV (RFC 4180: CR LF line ends, fields with the delimiter, quotes or line breaks quoted,
// quotes doubled), UTF-8: a header row of the column names, then the rows in the order given. Cells
// read as cellText; a missing cell is an empty field and an empty text a quoted one (""); cells a
// spreadsheet would run as formulas get an apostrophe in front. Throws WsFailure when writing fails.
ExportOutcome writeCsv(std::FILE *out, const RecordTable &table, std::span<const std::uint32_t> rows,
                       const CsvOptions &options, const ExportProgress &progress = {});
// The same into a file, which appears whole or not at all.
ExportOutcome exportCsv(const std::filesystem::path &file, const RecordTable &table,
                        std::span<const std::uint32_t> rows, const CsvOptions &options,
                        const ExportProgress &progress = {});

// One row of delimited cells, ended by the given line end; nullptr is a missing cell. For the
// clipboard (tab-separated) and for CSV.
class DelimitedRow {
public:
  DelimitedRow(std::string &out, char delimiter) : out_(out), delimiter_(delimiter) {}
  void cell(const WsValue *value);
  void name(std::string_view text); // a column name
  void end(const char *lineEnd = "\r\n");

private:
  std::string &out_;
  char delimiter_;
  bool first_ = true;
  std::string text_, safe_, wellFormed_;
};
