#pragma once

#include "batch/batchplan.h"
#include "history/replydiff.h"
#include "query/queryrun.h"
#include "values/wsvalue.h"

#include <cstddef>
#include <string>
#include <vector>

// The file a batch saves a template's laid-out reply in: its name without ".json", then ".txt".
std::string savedReplyName(const std::string &templateName);

// When two templates that run would save their replies to the same file (same file name, different
// folders), a text that names the file and both templates; else an empty text.
std::string savedReplyClash(const std::vector<PlannedTemplate> &templates);
// The same for the tables a batch writes (tableFileName with the extension, ".csv" or ".xlsx"), where
// two names can also meet when the file name's harmless form makes them alike ("a:b", "a_b").
std::string tableFileClash(const std::vector<PlannedTemplate> &templates, const std::string &extension);

struct SavedComparison {
  bool same = true;
  std::string diff; // a unified diff cut to maxLines lines, then a line that counts the rest
  std::string note; // why the comparison could not leave the ignored keys out, when it could not
};

// Compares a reply with a laid-out reply saved earlier. laidOut is formatReply(reply) and savedText the
// file as saved (the layout and a line feed). With ignored keys, the members with those keys are left
// out of both sides at every depth; the saved side is read back from its layout for that, and when
// it does not read (edited by hand), the texts are compared as they are.
// With a query, only its results are compared: the program runs on both sides (the saved one read back
// from its layout, after the ignored keys are left out); a side that does not read back or on which
// the query fails throws.
struct ComparedQuery {
  std::string program;
  QueryLimits limits;
};
SavedComparison compareWithSaved(const std::string &savedText, const WsValue &reply, const std::string &laidOut,
                                 const std::vector<std::string> &ignoredKeys, const std::string &savedLabel,
                                 std::size_t maxLines = 20, const ComparedQuery *query = nullptr);

// Compares the replies of one template on two servers, laid out as the reply pane shows them, with the
// ignored keys left out of both at every depth.
SavedComparison compareReplies(const WsValue &oldReply, const std::string &oldLaidOut, const WsValue &newReply,
                               const std::string &newLaidOut, const std::vector<std::string> &ignoredKeys,
                               const std::string &oldLabel, const std::string &newLabel, std::size_t maxLines = 20);

// The unified diff cut to maxLines lines, then a line that counts the rest.
std::string shortDiff(const std::string &oldText, const std::string &newText, const std::vector<DiffHunk> &hunks,
                      const std::string &oldLabel, const std::string &newLabel, std::size_t maxLines);
