#pragma once

#include "values/wsvalue.h"

#include <cstddef>
#include <string>
#include <string_view>

// How a cell reads: a text as it is, a number in the reply layout's form (integers with all their
// digits), True, False and None as the layout writes them, lists and objects in their one-line form.
void appendCellText(std::string &out, const WsValue &value);
std::string cellText(const WsValue &value);
// The same for the screen: cut after `maxChars` code points with "…".
std::string shortCellText(const WsValue &value, std::size_t maxChars = 200);

// A text that reads as a plain decimal number: an optional minus, digits, optionally a point and
// digits ("-12.50", "007"). Sorted among the numbers; never taken for a formula.
bool isDecimalText(std::string_view text);

// A cell that a spreadsheet would run as a formula (its first character after any blanks is "=",
// "+", "-" or "@", and it is not a plain number) gets an apostrophe in front, which makes a
// spreadsheet show it as text. Blanks count: an import that trims them, or that also splits at tabs,
// would otherwise run " =1+1".
std::string_view spreadsheetSafe(std::string_view text, std::string &scratch);
// The same where the apostrophe shows, as it does in a CSV opened by a spreadsheet: only where a
// formula could run. "=" always; a sign before a digit only when an operator, a call or a reference
// follows ("-2+3", not "-5 TL", which a spreadsheet keeps as text); "@" always.
std::string_view spreadsheetSafeShown(std::string_view text, std::string &scratch);

// Well-formed UTF-8 for files: the lone surrogates that a reply may hold become U+FFFD, and so does
// a NUL, which a workbook cannot hold and a spreadsheet reading CSV cuts or drops.
std::string_view wellFormedUtf8(std::string_view text, std::string &scratch);

// One field of delimited text (CSV, or tab-separated for the clipboard): quoted when it holds the
// delimiter, a quote, a line break or a tab (an import that also splits at tabs keeps it whole),
// with quotes doubled.
void appendDelimitedField(std::string &out, std::string_view text, char delimiter);
