#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Who reads a CSV file, and so how its cells are written.
enum class CsvDialect {
  // A spreadsheet under Turkish settings (Excel, LibreOffice Calc): ";" between fields, numbers with a
  // decimal comma and no grouping, so that every amount arrives as a number with its value and none
  // as a date; DOĞRU and YANLIŞ, which it reads as booleans; nulls as empty cells; the formula
  // guard's apostrophe only where a formula could run.
  ExcelTurkish,
  // Programs (RFC 4180): "," or the given delimiter, cells as the reply layout writes them (True,
  // False, None, 1.5).
  Rfc4180,
};

// "excel-tr" and "rfc4180", the names the command line and the settings file use.
std::optional<CsvDialect> csvDialectNamed(std::string_view name);
std::string_view csvDialectName(CsvDialect dialect);

// For a text that reads as a plain decimal number (isDecimalText): whether a spreadsheet, reading it
// as that number, still shows all it says. Not so with leading zeros ("007", "0690000000017"), a sign
// "+" or more than 15 significant digits, which a spreadsheet rounds away.
bool numberKeepsItsText(std::string_view decimalText);
// The same for the digits of an integer (an optional "-", then digits): at most 15 significant digits.
bool integerKeptExactly(std::string_view digits);

// The warning that names the columns whose texts a spreadsheet changes into numbers:
// "kod, barkod: bir hesap tablosu baştaki sıfırları siler; Excel olarak kaydedin".
std::string numberColumnsWarning(const std::vector<std::string> &columns);
