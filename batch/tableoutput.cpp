/*
 * Reads the table export options and writes a record table as CSV or XLSX accordingly.
 * parseTableOutputOption fills the options one argument at a time, and checkTableOutputOptions
 * judges their combination once all are read, so their order does not matter. The write functions
 * count on that check having passed. writeTableOutput chooses between standard output and a file,
 * and leaves files to writeTableFile.
 */
#include "batch/tableoutput.h"

#include "common/failure.h"
#include "common/printable.h"
#include "common/utf8path.h"
#include "table/csvexport.h"
#include "table/xlsxexport.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

// False means the argument is none of these, so the caller can try its own options.
bool parseTableOutputOption(Arguments &args, TableOutputOptions &options) {
  if (auto v = args.value("--csv")) {
    options.csv = *v;
    return true;
  }
  if (auto v = args.value("--xlsx")) {
    options.xlsx = *v;
    return true;
  }
  if (auto v = args.value("--csv-dialect")) {
    const auto dialect = csvDialectNamed(*v);
    if (!dialect)
      throw UsageError("--csv-dialect takes excel-tr or rfc4180");
    options.dialect = *dialect;
    options.dialectGiven = true;
    return true;
  }
  if (args.flag("--force")) {
    options.force = true;
    return true;
  }
  if (auto v = args.value("--delimiter")) {
    if (*v != "," && *v != ";")
      throw UsageError("--delimiter takes \",\" or \";\"");
    // The test above leaves exactly one character, so front() is the whole value.
    options.delimiter = v->front();
    options.delimiterGiven = true;
    return true;
  }
  return false;
}

void checkTableOutputOptions(const TableOutputOptions &options, bool needsCsv) {
  if (options.csv && options.xlsx)
    throw UsageError("give either --csv or --xlsx");
  // Without needsCsv, --delimiter alone passes, because a table with no file named goes to
  // standard output as CSV.
  if (options.delimiterGiven && (options.xlsx || (needsCsv && !options.csv)))
    throw UsageError("--delimiter applies to CSV only");
  if (options.dialectGiven && (options.xlsx || (needsCsv && !options.csv)))
    throw UsageError("--csv-dialect applies to CSV only");
  // Looks at the dialect finally chosen, so it holds whichever option came first.
  if (options.delimiterGiven && options.dialect == CsvDialect::ExcelTurkish)
    throw UsageError("--delimiter applies to --csv-dialect rfc4180 only (excel-tr takes \";\")");
}

namespace {
CsvOptions csvOptions(const TableOutputOptions &options) {
  CsvOptions csv;
  csv.dialect = options.dialect;
  csv.delimiter = options.delimiter;
  csv.replaceReadOnly = true; // asked before
  return csv;
}

std::string warningOf(const ExportOutcome &outcome) {
  if (outcome.numberColumns.empty())
    return {};
  std::vector<std::string> shown;
  for (const std::string &column : outcome.numberColumns)
    shown.push_back(printableText(column, 200));
  return numberColumnsWarning(shown);
}
} // namespace

std::string writeTableFile(const TableOutputOptions &options, const std::filesystem::path &file,
                           const RecordTable &table, std::span<const std::uint32_t> rows) {
  // Must come before both exporters: they are told to replace read-only files, so this is where
  // --force decides.
  if (!options.force && isReadOnlyFile(file))
    throw WsFailure("cannot write " + utf8FromPath(file) + ": the file is read-only; give --force to replace it", "");
  if (options.xlsx) {
    XlsxOptions xlsx;
    xlsx.replaceReadOnly = true;
    exportXlsx(file, table, rows, {}, xlsx);
    return {};
  }
  return warningOf(exportCsv(file, table, rows, csvOptions(options)));
}

std::string writeTableOutput(const TableOutputOptions &options, const RecordTable &table,
                             std::span<const std::uint32_t> rows) {
  // Relies on at most one file being named. With both, the CSV path would receive XLSX content,
  // since writeTableFile tests xlsx first.
  if (options.csv || options.xlsx)
    return writeTableFile(options, pathFromUtf8(options.csv ? *options.csv : *options.xlsx), table, rows);
#ifdef _WIN32
  // In text mode Windows would turn each \n written into \r\n and alter the line endings of the
  // CSV.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  CsvOptions csv = csvOptions(options);
  csv.byteOrderMark = false;
  return warningOf(writeCsv(stdout, table, rows, csv));
}

std::string tableFileName(const std::string &templateName, const std::string &extension) {
  std::string base = templateName;
  // "stok.json" with ".csv" gives "stok.csv"; a name that is just ".json" is not cut.
  if (base.size() > 5 && base.compare(base.size() - 5, 5, ".json") == 0)
    base.resize(base.size() - 5);
  // The cast keeps UTF-8 bytes above 0x7F from counting as negative and being replaced.
  for (char &c : base)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
      c = '_';
  // ".." becomes "_.." and an empty name "_", before the extension is added.
  if (base.empty() || base == "." || base == "..")
    base = "_" + base;
  return base + extension;
}
