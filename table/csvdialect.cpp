/*
 * Translates dialect names to the enum and back, and judges from the digits of a number whether a
 * spreadsheet would keep it as written; both number tests rest on the same count of significant
 * digits.
 */
#include "table/csvdialect.h"

namespace {
// Digits from the first to the last that is not a zero: what a spreadsheet's 15 digits must hold.
std::size_t significantDigits(std::string_view text) {
  std::size_t digits = 0, first = 0, last = 0;
  bool any = false;
  for (char c : text) {
    if (c < '0' || c > '9')
      continue;
    // Zeros outside the first and last non-zero digit do not count, those between them do.
    // "-0.01200" has its 1 at digit index 2 and its 2 at index 3, which gives 2.
    if (c != '0') {
      if (!any)
        first = digits;
      any = true;
      last = digits;
    }
    ++digits;
  }
  return any ? last - first + 1 : 0;
}
constexpr std::size_t kSpreadsheetDigits = 15;
} // namespace

std::optional<CsvDialect> csvDialectNamed(std::string_view name) {
  if (name == "excel-tr")
    return CsvDialect::ExcelTurkish;
  if (name == "rfc4180")
    return CsvDialect::Rfc4180;
  return std::nullopt;
}

std::string_view csvDialectName(CsvDialect dialect) {
  return dialect == CsvDialect::ExcelTurkish ? "excel-tr" : "rfc4180";
}

bool numberKeepsItsText(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    if (text.front() == '+')
      return false;
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  const std::size_t whole = point == std::string_view::npos ? text.size() : point;
  // One zero before the point is fine: "0.5" passes, "00.5" does not. The minus is already
  // removed, so "-007" fails like "007".
  if (whole > 1 && text.front() == '0')
    return false;
  return significantDigits(text) <= kSpreadsheetDigits;
}

bool integerKeptExactly(std::string_view digits) { return significantDigits(digits) <= kSpreadsheetDigits; }

std::string numberColumnsWarning(const std::vector<std::string> &columns) {
  std::string text;
  for (const std::string &column : columns) {
    if (!text.empty())
      text.append(", ");
    text.append(column);
  }
  text.append(": bir hesap tablosu baştaki sıfırları siler; Excel olarak kaydedin");
  return text;
}
