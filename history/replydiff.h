#pragma once

#include "values/wsvalue.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Line comparison of two laid-out replies, shared by the window's history page, `orvws history diff`
// and batch checks. The line matching itself is libgit2's buffer diff (xdiff, Myers with its
// heuristics for large inputs).

// One stretch of lines: equal lines appear in both texts, removed only in the old one, added only in
// the new one. Line numbers count from 0; a removed stretch has newCount 0 and an added one oldCount 0,
// with the start on the other side telling where it sits.
struct DiffHunk {
  enum class Kind { Equal, Removed, Added };
  Kind kind;
  std::size_t oldStart;
  std::size_t oldCount;
  std::size_t newStart;
  std::size_t newCount;
  bool operator==(const DiffHunk &) const = default;
};

// The lines of a text, each without its line feed; a text ending in a line feed has no empty line after it.
std::vector<std::string_view> splitLines(std::string_view text);

// The stretches that turn oldText into newText, in order, covering every line of both. Where a line
// was changed, its removed stretch comes before its added one. Throws std::runtime_error when the
// library fails (out of memory).
std::vector<DiffHunk> diffLines(std::string_view oldText, std::string_view newText);

// True when the hunks hold nothing but equal stretches.
bool sameLines(const std::vector<DiffHunk> &hunks);

// The reply with every object member whose key is one of keys removed, at every depth; for comparing
// runs apart from members that change on every call (timestamps, request ids).
WsValue withoutMembers(const WsValue &reply, const std::vector<std::string> &keys);

// Reads reply bytes, drops the ignored members and lays the rest out as the reply pane shows it.
// Throws WsFailure when the bytes do not read as JSON.
std::string laidOutForComparison(const std::string &replyBytes, const std::vector<std::string> &ignoredKeys);

// A unified diff ("--- oldLabel", "+++ newLabel", "@@ -a,b +c,d @@" hunks with `context` lines around
// each change); empty when the texts are the same.
std::string unifiedDiff(std::string_view oldText, std::string_view newText, const std::vector<DiffHunk> &hunks,
                        const std::string &oldLabel, const std::string &newLabel, std::size_t context = 3);

// The comparison for reading: every line prefixed "  ", "- " or "+ ", and unchanged stretches longer than
// twice the context folded into one line "⋯ N satır aynı ⋯". differenceStarts gets the line number where
// each change (a removed and added run together) starts.
std::string foldedDifference(std::string_view oldText, std::string_view newText, const std::vector<DiffHunk> &hunks,
                             std::vector<int> &differenceStarts, std::size_t context = 3);
