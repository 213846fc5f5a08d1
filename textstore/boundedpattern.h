#pragma once

// A Perl-compatible expression (PCRE2 in UTF mode, no Unicode properties for \w and friends: the rules of
// the panes' search) matched over a whole text within bounds, so that no expression holds a thread for
// minutes or takes memory without end:
// - each start position gets at most so many backtracking steps and so much memory; an expression that
//   needs more is too complex and the search stops there;
// - one call of the matcher tries a short run of start positions only, so that a stop request or a
//   deadline is seen between two calls however slowly the expression advances;
// - only the first keptMatches matches are kept; the rest are counted.
// Each search stands alone: several threads may search with one pattern at once.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace searchlimits {
// Backtracking steps at one start position (PCRE2's match limit): the classic runaway expressions pass
// it within milliseconds; an ordinary one stays far below.
inline constexpr std::uint32_t backtrackSteps = 1'000'000;
// Nested backtracking points and their memory at one start position, for the interpreter.
inline constexpr std::uint32_t backtrackDepth = 250'000;
inline constexpr std::uint32_t backtrackKib = 32 * 1024;
// The stack of the compiled matcher, in place of the depth and memory above.
inline constexpr std::size_t compiledStackBytes = std::size_t(1) << 20;
// Start positions tried by one call of the matcher.
inline constexpr std::size_t startsPerCall = 256;
// Matches whose positions a search keeps.
inline constexpr std::size_t keptMatches = 1'000'000;
} // namespace searchlimits

// A match as offsets in code units of the text (bytes of UTF-8, or UTF-16 units): [start, end).
struct TextMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const TextMatch &) const = default;
};

enum class SearchEnd {
  finished,   // the whole text was searched
  cancelled,  // the stop flag was raised
  tooComplex, // a start position needed more than the limits allow, or the deadline passed
};

struct SearchProgress {
  std::size_t count = 0; // matches so far, kept or not
  std::size_t done = 0;  // code units searched
  std::size_t total = 0; // code units of the text
};

// After an empty match: try the same position once more for a non-empty match before stepping on (the
// panes' match list), or step one character on at once (the highlighter).
enum class AfterEmptyMatch { retryHere, stepOn };

// What a search listens to and reports to. When `found` is given, the kept matches go to it only, in
// text order and in batches: the first match alone and at once, then the rest every few thousand matches
// or megabytes, and the last batch at the end (not after a stop); a batch may be empty when only the
// count has grown.
struct SearchControl {
  const std::atomic<bool> *cancelled = nullptr;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  AfterEmptyMatch afterEmpty = AfterEmptyMatch::retryHere;
  std::function<void(std::vector<TextMatch> found, const SearchProgress &progress)> found;
};

struct PatternSearch {
  std::vector<TextMatch> matches; // the first keptMatches, in text order; empty when `found` took them
  std::size_t count = 0;          // every match found, kept or not
  SearchEnd end = SearchEnd::finished;
};

// Unit is char (UTF-8) or char16_t (UTF-16).
template <class Unit> class BoundedPattern {
public:
  using Text = std::basic_string_view<Unit>;

  // Nothing when the expression does not read; then *error holds why and *errorOffset the code unit
  // where it stopped, when they are given.
  static std::optional<BoundedPattern> compile(Text expression, std::string *error = nullptr,
                                               std::size_t *errorOffset = nullptr);

  // Every non-overlapping match from left to right; an empty match is listed. The text must be
  // well-formed UTF-8 or UTF-16; it is not checked again.
  PatternSearch findAll(Text text, const SearchControl &control = {}) const;

private:
  struct Code;
  explicit BoundedPattern(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
  std::shared_ptr<const Code> code_;
};

extern template class BoundedPattern<char>;
extern template class BoundedPattern<char16_t>;
