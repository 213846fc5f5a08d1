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

// A cell that a spreadsheet would run as a formula (it starts with "=", "+", "-" or "@" and is not a
// plain number) gets an apostrophe in front, which makes a spreadsheet show it as text.
std::string_view spreadsheetSafe(std::string_view text, std::string &scratch);

// Well-formed UTF-8 for files: the lone surrogates that a reply may hold become U+FFFD.
std::string_view wellFormedUtf8(std::string_view text, std::string &scratch);

// One field of delimited text (CSV, or tab-separated for the clipboard): quoted when it holds the
// delimiter, a quote or a line break, with quotes doubled.
void appendDelimitedField(std::string &out, std::string_view text, char delimiter);
