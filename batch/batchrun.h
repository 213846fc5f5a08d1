#pragma once

#include "batch/batchplan.h"
#include "batch/batchreport.h"
#include "batch/replycheck.h"
#include "batch/tableoutput.h"
#include "values/wsvalue.h"
#include "wsclient/transport.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct RunFacts;

// Where the tables of the replies go (--csv, --xlsx).
struct TableSettings {
  TableOutputOptions options;
  std::filesystem::path target; // the file, or in a batch the folder of NAME.csv or NAME.xlsx
  bool folder = false;
};

// What every template of one `orvws run` shares.
struct BatchSettings {
  std::string address; // base address, ending with "/"
  std::string firm, period;
  TransportOptions transport; // its cancel flag stops the run in progress
  std::string expectCode = "200";
  std::optional<double> maxSeconds;
  std::optional<std::filesystem::path> saveFolder;    // laid-out replies are written here
  std::optional<std::filesystem::path> compareFolder; // and compared with the ones saved here
  std::vector<std::string> ignoredKeys;
  std::optional<TableSettings> table;
  // A jq program: a single run shows its results instead of the reply; a comparison compares them.
  std::optional<ComparedQuery> query;
  bool showQueried = false;       // a single run: the query's results go to TemplateRun::queried
  bool keepOtherSessions = false; // the run's login left the user's other sessions open
  std::string profile;            // the server profile, recorded with each run; empty without one
  // Called with each run that reached the server (for the history); may be empty.
  std::function<void(const RunFacts &)> record;
};

struct TemplateRun {
  ServiceResult result;
  std::string laidOut;          // the reply laid out; empty when there was none that read
  std::string queried;          // with a query: its results laid out, each followed by a line feed
  std::string queryNote;        // with a query: what jq may have changed in them (numbers, texts)
  std::string tableWarning;     // the table file and the columns a spreadsheet changes; empty when none
  std::string statistics;       // the window's statistics line; empty without a reply
  std::string openedSession;    // the session that the template's login opened; empty when none
  std::optional<WsValue> reply; // the reply as read, when it read
};

// Runs one template as the window's run button does (same body, same endpoint) in the session and
// checks the outcome: the exchange succeeded, the reply reads, its "code" is the expected one, it took
// no longer than maxSeconds (an exchange still going then is stopped) and it is the same as the saved
// one. Never throws for what the template, the server or the files do; the result says it.
TemplateRun runTemplate(const PlannedTemplate &planned, const std::string &sessionId, const BatchSettings &settings);
