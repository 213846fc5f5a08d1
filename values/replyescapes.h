#pragma once

// The reply reader's slower paths, kept apart from its loops: the failure that says where the reading
// stopped, and the escapes of a JSON string. For the reader's own file.
#include <string>
#include <string_view>

namespace replyreading {

// Throws the reader's WsFailure for `what` at `at` in the UTF-8 document: line, column and offset count
// its code points.
[[noreturn]] void failAt(std::string_view document, const char *at, const std::string &what,
                         const std::string &whatTurkish);

enum class EscapeFault { None, BadUnicode, BadEscape };
struct EscapeRead {
  const char *next;  // where the string goes on
  EscapeFault fault; // then `at` is where to report it
  const char *at;
};
// Appends what the escape at `escape` (a backslash with at least one byte after it) stands for; an
// escaped high surrogate followed by an escaped low one makes one code point.
EscapeRead appendEscape(const char *escape, const char *end, std::string &out);

} // namespace replyreading
