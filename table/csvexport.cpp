/*
 * Turns table rows into delimited text, collected in a string buffer and written to the stream in
 * blocks. DelimitedRow appends to that buffer and remembers whether a delimiter is due, so the
 * cells of a row must be followed by end() before the next row starts. The result of cell()
 * travels up to writeCsv, which gathers it per column for the outcome. exportCsv wraps this in a
 * temporary file that takes the target's place after a complete write.
 */
#include "table/csvexport.h"

#include "common/failure.h"
#include "common/utf8path.h"
#include "table/celltext.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

bool DelimitedRow::cell(const WsValue *value) {
  // A flag, not a look at the buffer, tells the first cell: an empty first cell appends nothing,
  // yet the second still needs its delimiter.
  if (!first_)
    out_.push_back(delimiter_);
  first_ = false;
  if (value == nullptr)
    return true;
  if (value->isText() && value->utf8View().empty()) {
    out_.append("\"\"");
    return true;
  }
  if (dialect_ == CsvDialect::ExcelTurkish)
    return spreadsheetCell(*value);
  text_.clear();
  appendCellText(text_, *value);
  // The text is repaired first, then guarded, then quoted, so that quoting also covers what the
  // guard added. Each step has its own scratch string, because the view that one returns may be
  // the input of the next.
  appendDelimitedField(out_, spreadsheetSafe(wellFormedUtf8(text_, wellFormed_), safe_), delimiter_);
  return true;
}

bool DelimitedRow::spreadsheetCell(const WsValue &value) {
  switch (value.kind()) {
  case WsValue::Kind::Null:
    return true;
  case WsValue::Kind::Boolean:
    out_.append(value.asBool() ? "DOĞRU" : "YANLIŞ");
    return true;
  case WsValue::Kind::Integer: {
    const std::size_t start = out_.size();
    appendCellText(out_, value);
    // Measured on the characters just appended: 1234567890123456 has 16 significant digits and
    // gives false, while 1000000000000000000 has one and gives true.
    return integerKeptExactly(std::string_view(out_).substr(start));
  }
  case WsValue::Kind::Float:
    if (std::isfinite(value.asDouble())) {
      const std::size_t start = out_.size();
      appendCellText(out_, value);
      // Starts at this cell's own first character, so points in earlier cells stay. The comma
      // needs no quotes, as writeCsv separates this dialect's fields with ";".
      for (std::size_t i = start; i < out_.size(); ++i)
        if (out_[i] == '.')
          out_[i] = ',';
      return true;
    }
    // Infinities and NaN have no decimal form to convert, so they leave the switch and are written
    // as text.
    break;
  case WsValue::Kind::Text: {
    // A number in a text is written as the spreadsheet reads numbers, so that "1.5" does not become
    // a date nor "32.125" thirty-two thousand.
    const std::string_view text = value.utf8View();
    if (isDecimalText(text) || (text.size() > 1 && text.front() == '+' && isDecimalText(text.substr(1)))) {
      const std::size_t start = out_.size();
      out_.append(text);
      if (const std::size_t point = text.find('.'); point != std::string_view::npos)
        out_[start + point] = ',';
      // The number is written either way; the result merely reports the change. "12.50" goes out
      // as 12,50 and gives true, "007" goes out as 007 and gives false, and "+5" gives false for
      // its sign.
      return numberKeepsItsText(text);
    }
    field(text);
    return true;
  }
  default:
    break;
  }
  text_.clear();
  appendCellText(text_, value);
  field(text_);
  return true;
}

void DelimitedRow::field(std::string_view text) {
  appendDelimitedField(out_, spreadsheetSafeShown(wellFormedUtf8(text, wellFormed_), safe_), delimiter_);
}

void DelimitedRow::name(std::string_view text) {
  if (!first_)
    out_.push_back(delimiter_);
  first_ = false;
  // Names go through the guard and the quoting but not the number conversion: a column called
  // "1.5" keeps its point.
  if (dialect_ == CsvDialect::ExcelTurkish)
    field(text);
  else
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
  const bool spreadsheet = options.dialect == CsvDialect::ExcelTurkish;
  // The row writer keeps a reference to this buffer, so flush empties the string in place. The
  // spreadsheet dialect ignores options.delimiter.
  DelimitedRow line(buffer, spreadsheet ? ';' : options.delimiter, options.dialect);
  const std::size_t columns = table.columnCount();
  std::vector<char> changed(columns, 0); // columns with texts the spreadsheet turns into numbers
  for (std::size_t c = 0; c < columns; ++c)
    line.name(table.columnName(c));
  line.end();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Asked at row 0 and then every 1024 rows. A stop returns without flushing, and blocks written
    // earlier stay in the stream, so the caller has to discard the output.
    if ((i & 1023) == 0 && progress && !progress(i, rows.size())) {
      outcome.cancelled = true;
      return outcome;
    }
    for (std::size_t c = 0; c < columns; ++c)
      if (!line.cell(table.cell(rows[i], c)))
        changed[c] = 1;
    line.end();
    if (buffer.size() >= (1u << 16))
      flush();
  }
  flush();
  if (std::fflush(out) != 0)
    throw WsFailure(std::string("cannot write the CSV: ") + std::strerror(errno),
                    std::string("CSV yazılamadı: ") + std::strerror(errno));
  outcome.rows = rows.size();
  for (std::size_t c = 0; c < columns; ++c)
    if (changed[c])
      outcome.numberColumns.push_back(table.columnName(c));
  if (progress)
    progress(rows.size(), rows.size());
  return outcome;
}

ExportOutcome exportCsv(const std::filesystem::path &file, const RecordTable &table,
                        std::span<const std::uint32_t> rows, const CsvOptions &options,
                        const ExportProgress &progress) {
  // Declared before the stream, so that on an exception the stream is closed first and the
  // temporary file removed after it; Windows does not normally remove an open file.
  PendingFile pending(file, options.replaceReadOnly);
#ifdef _WIN32
  std::FILE *raw = _wfopen(pending.path().c_str(), L"wb");
#else
  std::FILE *raw = std::fopen(pending.path().c_str(), "wb");
#endif
  if (raw == nullptr)
    throwWriteFailure(file, std::strerror(errno));
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(raw, &std::fclose);
  const ExportOutcome outcome = writeCsv(out.get(), table, rows, options, progress);
  // Closed by hand because closing can still report a write error, which must prevent the commit.
  // release() keeps the unique_ptr from closing the stream a second time.
  if (std::fclose(out.release()) != 0)
    throwWriteFailure(file, std::strerror(errno));
  if (!outcome.cancelled)
    pending.commit();
  return outcome;
}
