#include "table/csvexport.h"

#include "common/failure.h"
#include "common/utf8path.h"
#include "table/celltext.h"

#include <cerrno>
#include <cstring>
#include <memory>

void DelimitedRow::cell(const WsValue *value) {
  if (!first_)
    out_.push_back(delimiter_);
  first_ = false;
  if (value == nullptr)
    return;
  if (value->isText() && value->utf8View().empty()) {
    out_.append("\"\"");
    return;
  }
  text_.clear();
  appendCellText(text_, *value);
  appendDelimitedField(out_, spreadsheetSafe(wellFormedUtf8(text_, wellFormed_), safe_), delimiter_);
}

void DelimitedRow::name(std::string_view text) {
  if (!first_)
    out_.push_back(delimiter_);
  first_ = false;
  appendDelimitedField(out_, spreadsheetSafe(wellFormedUtf8(text, wellFormed_), safe_), delimiter_);
}

void DelimitedRow::end(const char *lineEnd) {
  out_.append(lineEnd);
  first_ = true;
}

ExportOutcome writeCsv(std::FILE *out, const RecordTable &table, std::span<const std::uint32_t> rows,
                       const CsvOptions &options, const ExportProgress &progress) {
  ExportOutcome outcome;
  std::string buffer;
  auto flush = [&] {
    if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size())
      throw WsFailure(std::string("cannot write the CSV: ") + std::strerror(errno),
                      std::string("CSV yazılamadı: ") + std::strerror(errno));
    buffer.clear();
  };
  if (options.byteOrderMark)
    buffer.append("\xEF\xBB\xBF");
  DelimitedRow line(buffer, options.delimiter);
  const std::size_t columns = table.columnCount();
  for (std::size_t c = 0; c < columns; ++c)
    line.name(table.columnName(c));
  line.end();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if ((i & 1023) == 0 && progress && !progress(i, rows.size())) {
      outcome.cancelled = true;
      return outcome;
    }
    for (std::size_t c = 0; c < columns; ++c)
      line.cell(table.cell(rows[i], c));
    line.end();
    if (buffer.size() >= (1u << 16))
      flush();
  }
  flush();
  if (std::fflush(out) != 0)
    throw WsFailure(std::string("cannot write the CSV: ") + std::strerror(errno),
                    std::string("CSV yazılamadı: ") + std::strerror(errno));
  outcome.rows = rows.size();
  if (progress)
    progress(rows.size(), rows.size());
  return outcome;
}

ExportOutcome exportCsv(const std::filesystem::path &file, const RecordTable &table,
                        std::span<const std::uint32_t> rows, const CsvOptions &options,
                        const ExportProgress &progress) {
  PendingFile pending(file);
#ifdef _WIN32
  std::FILE *raw = _wfopen(pending.path().c_str(), L"wb");
#else
  std::FILE *raw = std::fopen(pending.path().c_str(), "wb");
#endif
  if (raw == nullptr)
    throwWriteFailure(file, std::strerror(errno));
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(raw, &std::fclose);
  const ExportOutcome outcome = writeCsv(out.get(), table, rows, options, progress);
  if (std::fclose(out.release()) != 0)
    throwWriteFailure(file, std::strerror(errno));
  if (!outcome.cancelled)
    pending.commit();
  return outcome;
}
