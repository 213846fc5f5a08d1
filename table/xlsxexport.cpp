/*
 * Writes the given rows through libxlsxwriter to a pending file, which is committed only after the
 * workbook has closed without error. The header goes first, then the rows from top to bottom, each
 * value as a number, a boolean or a text. Texts share one path that measures, escapes and cuts
 * them. Column widths gather on the way and are applied after the last row. Cancelling returns and
 * failures throw, both before the commit.
 */
#include "table/xlsxexport.h"

#include "common/failure.h"
#include "common/utf8path.h"
#include "table/celltext.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr std::size_t kCellUnits = 32767;      // the most a spreadsheet cell holds, in UTF-16 units
constexpr double kMaxWidth = 60;               // the widest column, in characters
constexpr long long kExactInteger = 1LL << 53; // doubles hold every integer up to here

// Counts the bytes that are not continuation bytes: "ış" is C4 B1 C5 9F and counts 2.
std::size_t codePoints(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// UTF-16 units of the character a UTF-8 byte starts (two beyond U+FFFF), 0 for a continuation byte.
std::size_t unitsOf(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
}

// Cuts UTF-8 text to a cell's limit, "…" taking the last unit; true when it was cut.
bool cutToCell(std::string &text) {
  if (text.size() <= kCellUnits)
    return false; // a unit takes at least a byte
  std::size_t total = 0;
  for (char c : text)
    total += unitsOf(c);
  if (total <= kCellUnits)
    return false;
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t width = unitsOf(text[i]);
    // One unit is kept for the "…": of 32768 ASCII letters 32766 stay, and the mark makes 32767. A
    // two-unit character that would pass the limit is dropped whole, and as continuation bytes
    // have width 0 the cut falls between characters.
    if (width > 0 && units + width > kCellUnits - 1) {
      text.resize(i);
      text.append("…");
      return true;
    }
    units += width;
  }
  return false;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A spreadsheet reads "_xHHHH_" in a text as the character HHHH; a text that holds it as it is gets
// its underscore escaped ("_x005F_"), so that it reads back unchanged.
void escapeCharacterCodes(std::string &text) {
  std::size_t at = text.find("_x");
  if (at == std::string::npos)
    return;
  std::string out;
  std::size_t copied = 0;
  // The search goes on one byte further, not after the match, because codes can share an
  // underscore: in "_x0041_x0042_" both are found and escaped.
  for (; at != std::string::npos; at = text.find("_x", at + 1)) {
    // A code takes seven bytes: "_x", four hex digits and "_".
    if (at + 7 > text.size() || text[at + 6] != '_' ||
        !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at + 2),
                     text.begin() + static_cast<std::ptrdiff_t>(at + 6), isHex))
      continue;
    out.append(text, copied, at - copied);
    // The closing underscore of the escape is the one already in the text: "_x0041_" becomes
    // "_x005F_x0041_", which reads back as "_" and "x0041_".
    out.append("_x005F");
    copied = at;
  }
  // A match at the very start leaves copied at 0 but out filled, so both are checked.
  if (copied == 0 && out.empty())
    return;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

[[noreturn]] void throwXlsx(const std::filesystem::path &file, lxw_error error) {
  throwWriteFailure(file, lxw_strerror(error));
}

// Owns the workbook and closes it exactly once: through close() when the caller needs the error,
// otherwise in the destructor.
class Workbook {
public:
  Workbook(const std::filesystem::path &path) {
    lxw_workbook_options options{};
    // In this mode a row can no longer be changed once a later one is begun, so cells must be
    // written row by row.
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.use_zip64 = LXW_TRUE;
    book_ = workbook_new_opt(utf8FromPath(path).c_str(), &options);
  }
  ~Workbook() {
    if (book_ != nullptr)
      workbook_close(book_); // an abandoned file: its temporary name is removed
  }
  lxw_workbook *get() const { return book_; }
  lxw_error close() {
    const lxw_error error = workbook_close(book_);
    // Cleared whatever the error, since workbook_close frees the workbook; the destructor must not
    // close it again.
    book_ = nullptr;
    return error;
  }

private:
  lxw_workbook *book_ = nullptr;
};
} // namespace

ExportOutcome exportXlsx(const std::filesystem::path &file, const RecordTable &table,
                         std::span<const std::uint32_t> rows, const ExportProgress &progress,
                         const XlsxOptions &options) {
  // The header takes one of the 1048576 rows, so 1048575 pass and one more throws.
  if (rows.size() + 1 > LXW_ROW_MAX)
    throw WsFailure("a spreadsheet holds at most 1048575 rows under its header; export the table as CSV",
                    "Excel sayfası başlığın altında en çok 1.048.575 satır alır; tabloyu CSV olarak aktarın.");
  if (table.columnCount() > LXW_COL_MAX)
    throw WsFailure("a spreadsheet holds at most 16384 columns; export the table as CSV",
                    "Excel sayfası en çok 16.384 sütun alır; tabloyu CSV olarak aktarın.");
  ExportOutcome outcome;
  // Declared outside the block so that the workbook is closed before this object goes, also on a
  // return or a throw.
  PendingFile pending(file, options.replaceReadOnly);
  {
    Workbook book(pending.path());
    if (book.get() == nullptr)
      throwWriteFailure(file, "the workbook cannot be made");
    lxw_worksheet *sheet = workbook_add_worksheet(book.get(), options.sheetName.c_str());
    lxw_format *bold = workbook_add_format(book.get());
    format_set_bold(bold);
    const std::size_t columns = table.columnCount();
    std::vector<std::size_t> widths(columns, 0);
    std::string text, scratch;
    auto writeText = [&](lxw_row_t row, lxw_col_t col, std::string_view value, lxw_format *format) {
      text.assign(wellFormedUtf8(value, scratch));
      // Measured before escaping, so that the added "_x005F" does not widen the column.
      widths[col] = std::max(widths[col], codePoints(text));
      escapeCharacterCodes(text);
      if (cutToCell(text))
        ++outcome.cutCells;
      const lxw_error error = worksheet_write_string(sheet, row, col, text.c_str(), format);
      if (error != LXW_NO_ERROR)
        throwXlsx(file, error);
    };
    for (std::size_t c = 0; c < columns; ++c)
      writeText(0, static_cast<lxw_col_t>(c), table.columnName(c), bold);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Asked at row 0 and every 1024 rows; a false answer leaves without the commit, and
      // outcome.rows is not set.
      if ((i & 1023) == 0 && progress && !progress(i, rows.size())) {
        outcome.cancelled = true;
        return outcome;
      }
      const auto row = static_cast<lxw_row_t>(i + 1);
      for (std::size_t c = 0; c < columns; ++c) {
        const WsValue *cell = table.cell(rows[i], c);
        // A missing cell is left blank, just as a null is.
        if (cell == nullptr)
          continue;
        const auto col = static_cast<lxw_col_t>(c);
        lxw_error error = LXW_NO_ERROR;
        switch (cell->kind()) {
        case WsValue::Kind::Integer:
          // 9007199254740992 (2^53) is still a number; 9007199254740993 would be rounded to it as
          // a double and is written as text.
          if (cell->fitsInt64() && cell->asInt64() <= kExactInteger && cell->asInt64() >= -kExactInteger) {
            error = worksheet_write_number(sheet, row, col, static_cast<double>(cell->asInt64()), nullptr);
            widths[c] = std::max(widths[c], cellText(*cell).size());
          } else {
            writeText(row, col, cellText(*cell), nullptr);
          }
          break;
        case WsValue::Kind::Float:
          if (std::isfinite(cell->asDouble())) {
            error = worksheet_write_number(sheet, row, col, cell->asDouble(), nullptr);
            widths[c] = std::max(widths[c], cellText(*cell).size());
          } else {
            writeText(row, col, cellText(*cell), nullptr);
          }
          break;
        case WsValue::Kind::Boolean:
          error = worksheet_write_boolean(sheet, row, col, cell->asBool(), nullptr);
          widths[c] = std::max<std::size_t>(widths[c], 5);
          break;
        case WsValue::Kind::Text:
          writeText(row, col, cell->utf8View(), nullptr);
          break;
        case WsValue::Kind::Null:
          break;
        default:
          writeText(row, col, cellText(*cell), nullptr);
          break;
        }
        // Covers the number and boolean calls; writeText throws by itself and leaves error
        // untouched.
        if (error != LXW_NO_ERROR)
          throwXlsx(file, error);
      }
    }
    // Without columns there is nothing to filter, and columns - 1 would wrap around.
    if (columns > 0) {
      worksheet_freeze_panes(sheet, 1, 0);
      worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows.size()), static_cast<lxw_col_t>(columns - 1));
    }
    // Can wait until now because libxlsxwriter writes the column widths when the workbook closes.
    // A longest text of 10 gives 12, one of 59 stops at 60.
    for (std::size_t c = 0; c < columns; ++c)
      worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                           std::min(kMaxWidth, static_cast<double>(widths[c]) + 2), nullptr);
    // The last chance to cancel, and the only call when there are no rows.
    if (progress && !progress(rows.size(), rows.size())) {
      outcome.cancelled = true;
      return outcome;
    }
    // Closing puts the file together, so write errors may show only here; the destructor would
    // drop them.
    const lxw_error error = book.close();
    if (error != LXW_NO_ERROR)
      throwXlsx(file, error);
  }
  pending.commit();
  outcome.rows = rows.size();
  return outcome;
}
