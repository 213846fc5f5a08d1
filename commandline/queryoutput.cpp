/*
 * Connects the jq query to the command line: its help text, the checks of its options, and the
 * writing of its outcome. A command checks the program with queryUsageFault before it reads any
 * reply, runs the query, then passes the outcome to writeQueryOutcome. That function writes
 * results to standard output and remarks to standard error, and gets the exit code from
 * queryExitCode.
 */
#include "commandline/queryoutput.h"

#include "commandline/exitcodes.h"
#include "commandline/options.h"
#include "values/replyformat.h"

#include <cstdio>

// The codes named in this text are those queryExitCode gives; change the two together.
const char *const kQueryOptionsHelp =
    "--query PROGRAM  a jq program run on the reply; its results are written instead, each laid out\n"
    "              like a reply and starting on a line of its own (none for a program that gives\n"
    "              none). jq computes with doubles: an integer beyond 2^53 that a result takes from\n"
    "              the reply is written exactly; one jq computed is noted on standard error. A\n"
    "              program that does not compile or names a module (import, include) is wrong\n"
    "              usage (64); a jq error or a reply jq cannot read (over 2 GiB) gives 1; a query\n"
    "              stopped at its time limit, its memory (2 GiB) or its output (512 MiB) gives 2.\n"
    "--query-time S  the query's time limit in seconds (default 10)\n";

// Compiles the program without running it on a reply, so a faulty one is reported as wrong usage
// before standard input is read. An empty text means no fault was found.
std::string queryUsageFault(const std::string &program) {
  const QueryOutcome outcome = compileQuery(program);
  if (outcome.status == QueryStatus::CompileError)
    return "the --query program does not compile: " + outcome.message;
  if (outcome.status == QueryStatus::ModulesRefused)
    return "the --query program is refused: " + outcome.message;
  return {}; // a check stopped by a limit says nothing of the program; the query itself will
}

QueryLimits queryLimitsOption(const std::string &text) {
  QueryLimits limits;
  // Seconds may have a fraction: "2.5" becomes 2500 milliseconds. The other limits keep their
  // defaults.
  limits.time = std::chrono::milliseconds(static_cast<long long>(secondsOption("--query-time", text) * 1000));
  return limits;
}

int queryExitCode(const QueryOutcome &outcome) {
  switch (outcome.status) {
  case QueryStatus::Ok:
    return exitcode::success;
  case QueryStatus::CompileError:
  case QueryStatus::ModulesRefused:
    return exitcode::usage;
  case QueryStatus::RuntimeError:
  case QueryStatus::InputError:
  case QueryStatus::ReplyTooLarge:
    return exitcode::checkFailed;
  // Statuses not listed above count as stopped work, and so would a newly added one until it gets
  // a case of its own.
  default:
    return exitcode::stopped;
  }
}

// Results are written whatever the status, so those gained before a failure still appear, followed
// by the failure on standard error and a code other than 0. A WsFailure from formatReply is left
// to the caller; results before it have been written by then.
int writeQueryOutcome(const char *command, const QueryOutcome &outcome) {
  for (const WsValue &result : outcome.results) {
    const std::string text = formatReply(result);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
  // Flushed before the remarks, so that they follow the results where both streams go to the same
  // terminal.
  std::fflush(stdout);
  if (const std::string note = queryNumberNote(outcome); !note.empty())
    std::fprintf(stderr, "orvws %s: note: %s\n", command, note.c_str());
  if (outcome.status != QueryStatus::Ok)
    std::fprintf(stderr, "orvws %s: %s\n", command, queryFailureText(outcome).c_str());
  return queryExitCode(outcome);
}
