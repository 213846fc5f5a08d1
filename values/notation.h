#pragma once

#include "values/wsvalue.h"

#include <string>
#include <string_view>

struct NotationOptions {
  // Also read the bare words true, false and null (outside strings) as True, False and None.
  bool jsonWords = false;
};

// Reads the request notation the user edits (JSON, plus apostrophe strings, trailing commas, comments
// and the other literal forms). Throws WsFailure with a one-line description naming the line.
WsValue readRequestNotation(std::string_view utf8Text, const NotationOptions &options = {});

// The deepest nesting of brackets, parentheses and braces the notation accepts.
inline constexpr int kNotationMaxNesting = 200;
