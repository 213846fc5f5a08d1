#pragma once

#include "commandline/options.h"
#include "table/csvdialect.h"
#include "table/recordtable.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

// --csv FILE, --xlsx FILE, --csv-dialect, --delimiter and --force, shared by orvws table and orvws run.
struct TableOutputOptions {
  std::optional<std::string> csv, xlsx;
  CsvDialect dialect = CsvDialect::Rfc4180;
  bool dialectGiven = false;
  char delimiter = ',';
  bool delimiterGiven = false;
  bool force = false; // replace a read-only file
};

// Takes the current argument when it is one of these options.
bool parseTableOutputOption(Arguments &args, TableOutputOptions &options);
// Usage faults: both files, --csv-dialect or --delimiter without CSV (when `needsCsv`) or an unknown
// one, --delimiter with the Excel (Türkçe) dialect.
void checkTableOutputOptions(const TableOutputOptions &options, bool needsCsv = false);

// Writes the rows to the file the options name (CSV without a file: standard output, no byte order
// mark). A read-only file is refused unless --force. Returns the warning that names the columns a
// spreadsheet changes (Excel (Türkçe)), empty when there is none. Throws WsFailure.
std::string writeTableOutput(const TableOutputOptions &options, const RecordTable &table,
                             std::span<const std::uint32_t> rows);
// The same into the given file, in the options' format.
std::string writeTableFile(const TableOutputOptions &options, const std::filesystem::path &file,
                           const RecordTable &table, std::span<const std::uint32_t> rows);

// The file a batch writes a template's table to: its name without ".json", then the extension; a
// name that could lead out of the folder ("..", separators) is made harmless.
std::string tableFileName(const std::string &templateName, const std::string &extension);
