/*
 * Compares two texts line by line and renders the result, either as a unified diff or as a folded
 * listing for reading. JSON replies can first pass through laidOutForComparison, which drops
 * ignored members and formats the rest. diffLines then has libgit2 report the changed lines and
 * rebuilds the equal stretches between them, giving a gapless list of hunks. Both renderers take
 * that list together with the two texts and index their lines by the hunk positions without
 * checking, so the hunks must come from diffLines on the same texts.
 */
#include "history/replydiff.h"

#include "values/replyformat.h"
#include "values/replyreader.h"

#include <git2.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace {

// call_once lets threads start comparisons at the same time with a single initialisation; the
// library then stays initialised, as nothing here shuts it down.
void initLibgit2() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

// Grows the hunk list from front to back. oldPos and newPos are the first lines, counted from 0,
// that no hunk covers yet. Neighbouring hunks never share a kind, because add() extends the last
// one instead; the renderers rely on this to find at most one equal hunk between two changes.
struct HunkBuilder {
  std::vector<DiffHunk> hunks;
  std::size_t oldPos = 0;
  std::size_t newPos = 0;

  void add(DiffHunk::Kind kind, std::size_t count) {
    if (count == 0)
      return;
    if (!hunks.empty() && hunks.back().kind == kind) {
      auto &last = hunks.back();
      if (kind != DiffHunk::Kind::Added)
        last.oldCount += count;
      if (kind != DiffHunk::Kind::Removed)
        last.newCount += count;
    } else {
      hunks.push_back({kind, oldPos, kind == DiffHunk::Kind::Added ? 0 : count, newPos,
                       kind == DiffHunk::Kind::Removed ? 0 : count});
    }
    if (kind != DiffHunk::Kind::Added)
      oldPos += count;
    if (kind != DiffHunk::Kind::Removed)
      newPos += count;
  }
};

int onLine(const git_diff_delta *, const git_diff_hunk *, const git_diff_line *line, void *payload) {
  auto &builder = *static_cast<HunkBuilder *>(payload);
  if (line->origin == GIT_DIFF_LINE_DELETION) {
    const auto at = static_cast<std::size_t>(line->old_lineno - 1);
    builder.add(DiffHunk::Kind::Equal, at - builder.oldPos);
    builder.add(DiffHunk::Kind::Removed, 1);
  } else if (line->origin == GIT_DIFF_LINE_ADDITION) {
    const auto at = static_cast<std::size_t>(line->new_lineno - 1);
    builder.add(DiffHunk::Kind::Equal, at - builder.newPos);
    builder.add(DiffHunk::Kind::Added, 1);
  }
  // Any other value would make libgit2 stop the comparison.
  return 0;
}

// xdiff marks a last line without its line feed as different from the same line with one.
std::string_view withFinalLineFeed(std::string_view text, std::string &storage) {
  // An empty text stays empty, since a line feed would turn it into one blank line. Otherwise the
  // result may point into storage, which has to outlive it.
  if (text.empty() || text.back() == '\n')
    return text;
  storage.reserve(text.size() + 1);
  storage.assign(text);
  storage.push_back('\n');
  return storage;
}

bool isIgnored(const WsValue &key, const std::vector<std::string> &keys) {
  return key.isText() && std::find(keys.begin(), keys.end(), key.utf8View()) != keys.end();
}

// Rebuilds objects and lists recursively, keeping the order of what remains; a dropped member goes
// with everything beneath it.
WsValue copyWithout(const WsValue &value, const std::vector<std::string> &keys) {
  switch (value.kind()) {
  case WsValue::Kind::Object: {
    WsValue out = WsValue::object();
    out.reserve(value.members().size());
    for (const auto &[key, member] : value.members())
      if (!isIgnored(key, keys))
        out.appendMember(key, copyWithout(member, keys));
    return out;
  }
  case WsValue::Kind::List: {
    WsValue out = WsValue::list();
    out.reserve(value.elements().size());
    for (const auto &element : value.elements())
      out.appendElement(copyWithout(element, keys));
    return out;
  }
  default:
    return value;
  }
}

} // namespace

// The views point into text, which must outlive them. "a\n\nb" gives "a", "" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<DiffHunk> diffLines(std::string_view oldText, std::string_view newText) {
  initLibgit2();
  std::string oldStorage, newStorage;
  oldText = withFinalLineFeed(oldText, oldStorage);
  newText = withFinalLineFeed(newText, newStorage);

  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  // Without context lines the callback sees changes only, which is what onLine's gap arithmetic
  // expects.
  options.context_lines = 0;
  options.interhunk_lines = 0;
  // Content that looks binary would otherwise be reported without any lines, and the texts would
  // pass as equal.
  options.flags = GIT_DIFF_FORCE_TEXT;

  HunkBuilder builder;
  const int status = git_diff_buffers(oldText.data(), oldText.size(), nullptr, newText.data(), newText.size(), nullptr,
                                      &options, nullptr, nullptr, nullptr, onLine, &builder);
  if (status < 0) {
    const git_error *error = git_error_last();
    throw std::runtime_error(std::string("comparison failed: ") + (error ? error->message : "libgit2 error"));
  }
  // Each line now ends in a line feed, so counting them counts the lines; what lies past the last
  // change is the closing equal hunk.
  const std::size_t oldLines = static_cast<std::size_t>(std::count(oldText.begin(), oldText.end(), '\n'));
  builder.add(DiffHunk::Kind::Equal, oldLines - builder.oldPos);
  return std::move(builder.hunks);
}

// Also true for an empty list, which is what two empty texts give.
bool sameLines(const std::vector<DiffHunk> &hunks) {
  return std::all_of(hunks.begin(), hunks.end(), [](const DiffHunk &h) { return h.kind == DiffHunk::Kind::Equal; });
}

WsValue withoutMembers(const WsValue &reply, const std::vector<std::string> &keys) {
  if (keys.empty())
    return reply;
  return copyWithout(reply, keys);
}

std::string laidOutForComparison(const std::string &replyBytes, const std::vector<std::string> &ignoredKeys) {
  const WsValue reply = readJsonReply(replyBytes);
  return formatReply(withoutMembers(reply, ignoredKeys), replyBytes.size() * 2);
}

std::string unifiedDiff(std::string_view oldText, std::string_view newText, const std::vector<DiffHunk> &hunks,
                        const std::string &oldLabel, const std::string &newLabel, std::size_t context) {
  if (sameLines(hunks))
    return {};
  const auto oldLines = splitLines(oldText);
  const auto newLines = splitLines(newText);
  std::string out = "--- " + oldLabel + "\n+++ " + newLabel + "\n";

  // Group the changes whose context would touch into one block each.
  std::size_t i = 0;
  while (i < hunks.size()) {
    if (hunks[i].kind == DiffHunk::Kind::Equal) {
      ++i;
      continue;
    }
    std::size_t first = i, last = i;
    for (std::size_t j = i + 1; j < hunks.size(); ++j) {
      if (hunks[j].kind != DiffHunk::Kind::Equal) {
        last = j;
        continue;
      }
      // Equal lines between two changes join the block when the context of both sides would cover
      // them: with context 3, a gap of 6 is absorbed and a gap of 7 starts a new block. The
      // closing equal hunk has no change after it and never joins.
      if (j + 1 < hunks.size() && hunks[j].oldCount <= 2 * context)
        continue;
      break;
    }
    // The hunks next to the block are equal ones, so the same count can be taken off both the old
    // and the new start; a short hunk gives fewer lines.
    const std::size_t before = first > 0 ? std::min(context, hunks[first - 1].oldCount) : 0;
    const std::size_t after = last + 1 < hunks.size() ? std::min(context, hunks[last + 1].oldCount) : 0;
    const std::size_t oldStart = hunks[first].oldStart - before;
    const std::size_t newStart = hunks[first].newStart - before;
    const std::size_t oldEnd = hunks[last].oldStart + hunks[last].oldCount + after;
    const std::size_t newEnd = hunks[last].newStart + hunks[last].newCount + after;
    // For start 4, a count of 3 gives "5,3", 1 gives "5" and 0 gives "4,0".
    auto range = [](std::size_t start, std::size_t count) {
      // As diff writes it: a stretch of no lines names the line before it.
      return std::to_string(count == 0 ? start : start + 1) + (count == 1 ? "" : "," + std::to_string(count));
    };
    out += "@@ -" + range(oldStart, oldEnd - oldStart) + " +" + range(newStart, newEnd - newStart) + " @@\n";
    for (std::size_t k = 0; k < before; ++k)
      out.append(" ").append(oldLines[oldStart + k]).push_back('\n');
    for (std::size_t j = first; j <= last; ++j) {
      const DiffHunk &h = hunks[j];
      if (h.kind == DiffHunk::Kind::Equal)
        for (std::size_t k = 0; k < h.oldCount; ++k)
          out.append(" ").append(oldLines[h.oldStart + k]).push_back('\n');
      else if (h.kind == DiffHunk::Kind::Removed)
        for (std::size_t k = 0; k < h.oldCount; ++k)
          out.append("-").append(oldLines[h.oldStart + k]).push_back('\n');
      else
        for (std::size_t k = 0; k < h.newCount; ++k)
          out.append("+").append(newLines[h.newStart + k]).push_back('\n');
    }
    for (std::size_t k = 0; k < after; ++k)
      out.append(" ").append(oldLines[hunks[last + 1].oldStart + k]).push_back('\n');
    i = last + 1;
  }
  return out;
}

// Appends to differenceStarts without clearing it; the numbers count from 0 in the returned text,
// fold lines included.
std::string foldedDifference(std::string_view oldText, std::string_view newText, const std::vector<DiffHunk> &hunks,
                             std::vector<int> &differenceStarts, std::size_t context) {
  const auto oldLines = splitLines(oldText);
  const auto newLines = splitLines(newText);
  std::string out;
  out.reserve(oldText.size() / 4 + 64);
  int line = 0;
  auto put = [&](const char *prefix, std::string_view text) {
    out.append(prefix).append(text).push_back('\n');
    ++line;
  };
  bool inChange = false;
  for (std::size_t i = 0; i < hunks.size(); ++i) {
    const DiffHunk &h = hunks[i];
    if (h.kind == DiffHunk::Kind::Equal) {
      inChange = false;
      // Context is shown only on a side that borders a change, so identical texts of several lines
      // shrink to one fold line.
      const std::size_t head = i == 0 ? 0 : context;
      const std::size_t tail = i + 1 == hunks.size() ? 0 : context;
      // A fold must hide at least two lines, as hiding one would save nothing. With context 3
      // between two changes, 7 equal lines are written out, while 8 become 3, a fold of 2, and 3.
      if (h.oldCount <= head + tail + 1) {
        for (std::size_t k = 0; k < h.oldCount; ++k)
          put("  ", oldLines[h.oldStart + k]);
        continue;
      }
      for (std::size_t k = 0; k < head; ++k)
        put("  ", oldLines[h.oldStart + k]);
      put("", "⋯ " + std::to_string(h.oldCount - head - tail) + " satır aynı ⋯");
      for (std::size_t k = h.oldCount - tail; k < h.oldCount; ++k)
        put("  ", oldLines[h.oldStart + k]);
      continue;
    }
    // An added hunk right after a removed one belongs to the same change and gets no start of its
    // own.
    if (!inChange)
      differenceStarts.push_back(line);
    inChange = true;
    if (h.kind == DiffHunk::Kind::Removed)
      for (std::size_t k = 0; k < h.oldCount; ++k)
        put("- ", oldLines[h.oldStart + k]);
    else
      for (std::size_t k = 0; k < h.newCount; ++k)
        put("+ ", newLines[h.newStart + k]);
  }
  return out;
}
