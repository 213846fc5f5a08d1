#pragma once

// Searches over the bytes of a laid-out reply, on a worker thread, with the expression rules of the
// reply pane's search: a Perl-compatible expression (PCRE2, UTF mode, no Unicode properties for \w and
// friends) over the whole text, `.` not crossing a line feed, `^` and `$` at the ends of the text.

#include "textstore/replytext.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A match as byte offsets into the whole text: [start, end).
struct ByteMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const ByteMatch &) const = default;
};

// What a search run listens to and reports to. `found` receives the matches in text order, in batches:
// the first match alone and at once, then the rest every few thousand matches or megabytes, and the
// last batch at the end; `done` is how far into the text the search got. Both may be left empty.
struct SearchControl {
  const std::atomic<bool> *cancelled = nullptr;
  std::function<void(std::vector<ByteMatch> found, std::size_t done, std::size_t total)> found;
};

class ReplyPattern {
public:
  // Nothing when the expression does not read; then *error holds why and *errorOffset the character
  // (counted from 0) where it stopped, when they are given.
  static std::optional<ReplyPattern> compile(std::string_view expression, std::string *error = nullptr,
                                             std::size_t *errorOffset = nullptr);

  // Every non-overlapping match from left to right; an empty match is listed, after which the same place
  // is tried once more for a non-empty match before the search steps one character on. Nothing when
  // cancelled. The text must be well-formed UTF-8, as a ReplyText always is.
  std::optional<std::vector<ByteMatch>> findAll(std::string_view text, const SearchControl &control = {}) const;

private:
  struct Code;
  explicit ReplyPattern(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
  std::shared_ptr<const Code> code_;
};
