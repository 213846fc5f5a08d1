#include "batch/tableoutput.h"

#include "common/utf8path.h"
#include "table/csvexport.h"
#include "table/xlsxexport.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

bool parseTableOutputOption(Arguments &args, TableOutputOptions &options) {
  if (auto v = args.value("--csv")) {
    options.csv = *v;
    return true;
  }
  if (auto v = args.value("--xlsx")) {
    options.xlsx = *v;
    return true;
  }
  if (auto v = args.value("--delimiter")) {
    if (*v != "," && *v != ";")
      throw UsageError("--delimiter takes \",\" or \";\"");
    options.delimiter = v->front();
    options.delimiterGiven = true;
    return true;
  }
  return false;
}

void checkTableOutputOptions(const TableOutputOptions &options, bool needsCsv) {
  if (options.csv && options.xlsx)
    throw UsageError("give either --csv or --xlsx");
  if (options.delimiterGiven && (options.xlsx || (needsCsv && !options.csv)))
    throw UsageError("--delimiter applies to CSV only");
}

void writeTableFile(const TableOutputOptions &options, const std::filesystem::path &file, const RecordTable &table,
                    std::span<const std::uint32_t> rows) {
  if (options.xlsx) {
    exportXlsx(file, table, rows);
    return;
  }
  CsvOptions csv;
  csv.delimiter = options.delimiter;
  exportCsv(file, table, rows, csv);
}

void writeTableOutput(const TableOutputOptions &options, const RecordTable &table,
                      std::span<const std::uint32_t> rows) {
  if (options.csv || options.xlsx) {
    writeTableFile(options, pathFromUtf8(options.csv ? *options.csv : *options.xlsx), table, rows);
    return;
  }
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  CsvOptions csv;
  csv.delimiter = options.delimiter;
  csv.byteOrderMark = false;
  writeCsv(stdout, table, rows, csv);
}

std::string tableFileName(const std::string &templateName, const std::string &extension) {
  std::string base = templateName;
  if (base.size() > 5 && base.compare(base.size() - 5, 5, ".json") == 0)
    base.resize(base.size() - 5);
  for (char &c : base)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
      c = '_';
  if (base.empty() || base == "." || base == "..")
    base = "_" + base;
  return base + extension;
}
