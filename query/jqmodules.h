#pragma once

#include <string_view>

// Whether a jq program names a module: an `import` or `include` directive, which would make jq read a
// file of the user's disk while compiling (a FIFO there blocks it, /dev/zero grows without end). The
// program is split as jq 1.6's lexer splits it, so that the words inside texts, comments, field names
// (`.import`), formats (`@import`), longer names (`imports`, `a::import`) and object keys
// (`{import: 1}`) are not taken for the keywords. jq reads the program up to its first NUL, and so
// does this. A program that jq would not parse loads no module; one it parses is caught here.
bool programNamesModules(std::string_view program);
