#pragma once

#include "table/csvdialect.h"
#include "table/exportfile.h"
#include "table/recordtable.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

struct CsvOptions {
  CsvDialect dialect = CsvDialect::Rfc4180;
  char delimiter = ','; // RFC 4180's: "," or ";"; Excel (Türkçe) always takes ";"
  bool byteOrderMark = true;
  bool replaceReadOnly = false; // else a read-only file at the target is refused
};

// The table as CSV (CR LF line ends, fields with the delimiter, quotes, line breaks or tabs quoted,
// quotes doubled), UTF-8: a header row of the column names, then the rows in the order given. A
// missing cell is an empty field and an empty text a quoted one (""). RFC 4180: cells read as
// cellText, and those a spreadsheet would run as formulas get an apostrophe in front. Excel (Türkçe):
// as CsvDialect says; the outcome names the columns with texts that a spreadsheet changes into
// numbers. Throws WsFailure when writing fails.
ExportOutcome writeCsv(std::FILE *out, const RecordTable &table, std::span<const std::uint32_t> rows,
                       const CsvOptions &options, const ExportProgress &progress = {});
// The same into a file, which appears whole or not at all (see PendingFile).
ExportOutcome exportCsv(const std::filesystem::path &file, const RecordTable &table,
                        std::span<const std::uint32_t> rows, const CsvOptions &options,
                        const ExportProgress &progress = {});

// One row of delimited cells, ended by the given line end; nullptr is a missing cell. For the
// clipboard (tab-separated, cells as RFC 4180 writes them) and for CSV.
class DelimitedRow {
public:
  DelimitedRow(std::string &out, char delimiter, CsvDialect dialect = CsvDialect::Rfc4180)
      : out_(out), delimiter_(delimiter), dialect_(dialect) {}
  // False when a spreadsheet reading the dialect changes the cell's text into a number (Excel
  // (Türkçe) only).
  bool cell(const WsValue *value);
  void name(std::string_view text); // a column name
  void end(const char *lineEnd = "\r\n");

private:
  bool spreadsheetCell(const WsValue &value);
  void field(std::string_view text);

  std::string &out_;
  char delimiter_;
  CsvDialect dialect_;
  bool first_ = true;
  std::string text_, safe_, wellFormed_;
};
