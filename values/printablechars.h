#pragma once

// Which characters the reply layout writes as they are inside a quoted form (the rest it escapes),
// for the layout's own files. The common ones are looked up in a table filled before the first layout.
#include <array>
#include <unicode/uchar.h>

namespace replylayout {

// Not a control, format, surrogate, private-use, unassigned or separator character.
inline bool printableByCategory(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
  case U_CONTROL_CHAR:
  case U_FORMAT_CHAR:
  case U_SURROGATE:
  case U_PRIVATE_USE_CHAR:
  case U_UNASSIGNED:
  case U_LINE_SEPARATOR:
  case U_PARAGRAPH_SEPARATOR:
  case U_SPACE_SEPARATOR:
    return false;
  default:
    return true;
  }
}

// The test for the most common characters, looked up once (before the first layout).
constexpr char32_t kPrintableTableSize = 0x3000;
extern std::array<bool, kPrintableTableSize> printableTable;

// Fills the table, the first time only.
void fillPrintableTable();

// Only after fillPrintableTable().
inline bool isPrintableFast(char32_t c) {
  if (c < kPrintableTableSize)
    return printableTable[c];
  return c <= 0x10FFFF && printableByCategory(c);
}

} // namespace replylayout
