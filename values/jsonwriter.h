#pragma once

#include "values/wsvalue.h"

#include <string>

// The JSON text sent to the server: one line, ", " and ": " separators, ASCII only.
// Throws WsFailure naming the kind for sets, bytes, complex numbers, the ellipsis, keys that are not
// scalars and integers of more than 4300 digits.
// sizeHint: room to reserve for the text, when the caller can tell.
std::string writeJson(const WsValue &value, std::size_t sizeHint = 0);

// The shortest form of a double that reads back the same (1.0, 0.0001, 1e+16, 1.5e-07); finite values only.
std::string shortestDouble(double d);
void appendShortestDouble(std::string &out, double d);

// Integers whose decimal form has more digits than this cannot be written or read as text.
inline constexpr std::size_t kMaxIntegerDigits = 4300;
