/*
 * Compares a reply with an earlier one and names the files that replies are saved under.
 * compareWithSaved starts from saved text, compareReplies from two replies already read; both drop
 * the ignored keys from each side, let diffLines decide and cut the diff down through shortDiff.
 * With a query, compareWithSaved compares the program's results instead. fileClash finds two
 * templates of a plan that would write to one file, for replies and tables alike.
 */
#include "batch/replycheck.h"

#include "batch/tableoutput.h"
#include "common/failure.h"
#include "common/printable.h"
#include "common/utf8path.h"
#include "history/replydiff.h"
#include "values/jsonwriter.h"
#include "values/notation.h"
#include "values/replyformat.h"

#include <functional>
#include <unordered_map>

std::string savedReplyName(const std::string &templateName) {
  std::string base = templateName;
  // "a.json" becomes "a.txt", the same file that a template named "a" gets, which is a clash
  // savedReplyClash reports. A name that is just ".json" is kept whole and gives ".json.txt".
  if (base.size() > 5 && base.compare(base.size() - 5, 5, ".json") == 0)
    base.resize(base.size() - 5);
  return base + ".txt";
}

namespace {
std::string fileClash(const std::vector<PlannedTemplate> &templates, const char *what,
                      const std::function<std::string(const std::string &)> &fileOf) {
  std::unordered_map<std::string, const PlannedTemplate *> byFile;
  for (const PlannedTemplate &planned : templates) {
    if (!planned.skipReason.empty())
      continue; // saves nothing
    // try_emplace leaves an existing entry alone, so at still points to the first template with
    // this file and the message can name both.
    const auto [at, added] = byFile.try_emplace(fileOf(planned.name), &planned);
    if (!added)
      return std::string("two templates would save their ") + what + " to the same file " +
             printableText(at->first, 300) + ": " + printableText(utf8FromPath(at->second->file), 300) + " and " +
             printableText(utf8FromPath(planned.file), 300);
  }
  return {};
}
} // namespace

std::string savedReplyClash(const std::vector<PlannedTemplate> &templates) {
  return fileClash(templates, "replies", savedReplyName);
}

std::string tableFileClash(const std::vector<PlannedTemplate> &templates, const std::string &extension) {
  return fileClash(templates, "tables",
                   [&extension](const std::string &name) { return tableFileName(name, extension); });
}

namespace {
// The query's results over one side, laid out as the batch saves a reply.
std::string queriedText(const ComparedQuery &query, const WsValue &side, const char *which) {
  // The side may have had members taken out, so the program's input is written from the value and
  // not taken from the reply's original bytes.
  const std::string json = writeJson(side);
  const QueryOutcome outcome = runQuery(query.program, json, side, query.limits);
  // Thrown so that partial results are not compared as if they were complete; checkReply turns it
  // into a failed comparison.
  if (outcome.status != QueryStatus::Ok)
    throw std::runtime_error(std::string("on the ") + which + ", " + queryFailureText(outcome));
  const std::string text = layOutResults(outcome.results);
  return text.empty() ? text : text + "\n";
}
} // namespace

SavedComparison compareWithSaved(const std::string &savedText, const WsValue &reply, const std::string &laidOut,
                                 const std::vector<std::string> &ignoredKeys, const std::string &savedLabel,
                                 std::size_t maxLines, const ComparedQuery *query) {
  SavedComparison result;
  std::string oldText = savedText;
  std::string newText = laidOut + "\n";
  if (query) {
    WsValue saved;
    try {
      // The program needs a value to run on, so saved text that does not read is a failure here,
      // while with ignored keys alone it only leads to a note.
      saved = readRequestNotation(savedText);
    } catch (const WsFailure &failure) {
      throw std::runtime_error("it does not read back for the query (" + std::string(failure.what()) + ")");
    }
    if (ignoredKeys.empty()) {
      oldText = queriedText(*query, saved, "saved reply");
      newText = queriedText(*query, reply, "reply");
    } else {
      oldText = queriedText(*query, withoutMembers(saved, ignoredKeys), "saved reply");
      newText = queriedText(*query, withoutMembers(reply, ignoredKeys), "reply");
    }
  } else if (!ignoredKeys.empty()) {
    try {
      // If this throws, oldText and newText still hold the full texts set at the top, and those
      // are compared.
      const WsValue saved = readRequestNotation(savedText);
      oldText = formatReply(withoutMembers(saved, ignoredKeys)) + "\n";
      newText = formatReply(withoutMembers(reply, ignoredKeys)) + "\n";
    } catch (const WsFailure &failure) {
      result.note = "the saved reply does not read back (" + std::string(failure.what()) +
                    "), so it is compared as it is, ignored keys included";
    }
  }
  const auto hunks = diffLines(oldText, newText);
  if (sameLines(hunks))
    return result;
  result.same = false;
  result.diff = shortDiff(oldText, newText, hunks, savedLabel, "reply", maxLines);
  return result;
}

SavedComparison compareReplies(const WsValue &oldReply, const std::string &oldLaidOut, const WsValue &newReply,
                               const std::string &newLaidOut, const std::vector<std::string> &ignoredKeys,
                               const std::string &oldLabel, const std::string &newLabel, std::size_t maxLines) {
  SavedComparison result;
  const std::string oldText =
      (ignoredKeys.empty() ? oldLaidOut : formatReply(withoutMembers(oldReply, ignoredKeys))) + "\n";
  const std::string newText =
      (ignoredKeys.empty() ? newLaidOut : formatReply(withoutMembers(newReply, ignoredKeys))) + "\n";
  const auto hunks = diffLines(oldText, newText);
  if (sameLines(hunks))
    return result;
  result.same = false;
  result.diff = shortDiff(oldText, newText, hunks, oldLabel, newLabel, maxLines);
  return result;
}

std::string shortDiff(const std::string &oldText, const std::string &newText, const std::vector<DiffHunk> &hunks,
                      const std::string &oldLabel, const std::string &newLabel, std::size_t maxLines) {
  std::string diff;
  const std::string whole = unifiedDiff(oldText, newText, hunks, oldLabel, newLabel);
  std::size_t lines = 0, at = 0;
  // Takes whole lines until maxLines is reached, counting every line of the unified diff and not
  // just changed ones. With 25 lines, each ended by a line feed, and a limit of 20, the first 20
  // stay and the closing line says that 5 more follow.
  while (at < whole.size() && lines < maxLines) {
    const std::size_t end = whole.find('\n', at);
    at = end == std::string::npos ? whole.size() : end + 1;
    ++lines;
  }
  diff = whole.substr(0, at);
  std::size_t rest = 0;
  for (std::size_t i = at; i < whole.size(); ++i)
    rest += whole[i] == '\n';
  if (rest > 0)
    diff += "… " + std::to_string(rest) + " more line" + (rest == 1 ? "" : "s") + " of difference\n";
  return diff;
}
