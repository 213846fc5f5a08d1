// The table of printable characters behind the reply layout's quoted forms.
#include "values/printablechars.h"

#include "values/valuetext.h"

#include <mutex>

namespace replylayout {

std::array<bool, kPrintableTableSize> printableTable;

namespace {
std::once_flag printableTableFilled;
} // namespace

void fillPrintableTable() {
  std::call_once(printableTableFilled, [] {
    for (char32_t c = 0; c < kPrintableTableSize; ++c)
      printableTable[c] = c == ' ' || printableByCategory(c);
  });
}

} // namespace replylayout

bool isPrintableChar(char32_t c) {
  replylayout::fillPrintableTable();
  return replylayout::isPrintableFast(c);
}
