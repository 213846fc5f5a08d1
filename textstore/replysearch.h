#pragma once

// Searches over the bytes of a laid-out reply, on a worker thread, with the expression rules of the
// reply pane's search: a Perl-compatible expression (PCRE2, UTF mode, no Unicode properties for \w and
// friends) over the whole text, `.` not crossing a line feed, `^` and `$` at the ends of the text, within
// the bounds of boundedpattern.h.

#include "textstore/boundedpattern.h"
#include "textstore/replytext.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A match as byte offsets into the whole text: [start, end).
using ByteMatch = TextMatch;

class ReplyPattern {
public:
  // Nothing when the expression does not read; then *error holds why and *errorOffset the character
  // (counted from 0) where it stopped, when they are given.
  static std::optional<ReplyPattern> compile(std::string_view expression, std::string *error = nullptr,
                                             std::size_t *errorOffset = nullptr);

  // Every non-overlapping match from left to right; an empty match is listed, after which the same place
  // is tried once more for a non-empty match before the search steps one character on. The text must be
  // well-formed UTF-8, as a ReplyText always is.
  PatternSearch findAll(std::string_view text, const SearchControl &control = {}) const {
    return pattern_.findAll(text, control);
  }

private:
  explicit ReplyPattern(BoundedPattern<char> pattern) : pattern_(std::move(pattern)) {}
  BoundedPattern<char> pattern_;
};
