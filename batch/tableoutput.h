#pragma once

#include "commandline/options.h"
#include "table/recordtable.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

// --csv FILE, --xlsx FILE and --delimiter, shared by orvws table and orvws run.
struct TableOutputOptions {
  std::optional<std::string> csv, xlsx;
  char delimiter = ',';
  bool delimiterGiven = false;
};

// Takes the current argument when it is one of these options.
bool parseTableOutputOption(Arguments &args, TableOutputOptions &options);
// Usage faults: both files, or --delimiter without CSV (when `needsCsv`) or an unknown one.
void checkTableOutputOptions(const TableOutputOptions &options, bool needsCsv = false);

// Writes the rows to the file the options name (CSV without a file: standard output, no byte order
// mark). Throws WsFailure.
void writeTableOutput(const TableOutputOptions &options, const RecordTable &table, std::span<const std::uint32_t> rows);
// The same into the given file, in the options' format.
void writeTableFile(const TableOutputOptions &options, const std::filesystem::path &file, const RecordTable &table,
                    std::span<const std::uint32_t> rows);

// The file a batch writes a template's table to: its name without ".json", then the extension; a
// name that could lead out of the folder ("..", separators) is made harmless.
std::string tableFileName(const std::string &templateName, const std::string &extension);
