#pragma once

#include "values/wsvalue.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Runs a jq program over a reply with libjq. The evaluation happens in a child process that reads
// the reply once and sends each result back as JSON; the results are read with our reply reader, so
// that they can be laid out like a reply. The child is killed at the time limit or on cancel, and its
// memory is bounded, so a program such as `[repeat(.)]` can neither hang nor exhaust the caller. The
// program is compiled there too, and one that names a module is refused before jq sees it: a query
// reads nothing of the user's disk.

struct QueryLimits {
  std::chrono::milliseconds time{10000};
  // Memory the evaluation may take of its own: address space it maps and resident memory it adds
  // beyond the pages of the caller that the child shares.
  std::size_t memoryBytes = std::size_t(2) << 30;
  std::size_t outputBytes = std::size_t(512) << 20; // the results as JSON
};

enum class QueryStatus {
  Ok,
  CompileError,   // the program does not compile; message is jq's
  ModulesRefused, // the program names a module (import, include), which a query may not read
  RuntimeError,   // jq stopped with an error after `results`; message is jq's
  InputError,     // jq could not read the reply
  ReplyTooLarge,  // the reply is longer than jq can take (kJqInputLimit)
  TimedOut,       // stopped at the time limit
  Cancelled,      // stopped by the caller
  OutOfMemory,    // the evaluation went beyond its memory
  TooMuchOutput,  // the results went beyond their limit
  Failed          // the evaluation could not start or ended abnormally; message says how
};

// Numbers beyond 2^53 that jq (which keeps numbers as doubles) may have changed.
struct QueryNumberNotes {
  std::size_t restored = 0;  // a result number equal to one big integer of the reply: shown as it
  std::size_t ambiguous = 0; // equal to several big integers of the reply: shown as jq gave it
  std::size_t inexact = 0;   // no integer of the reply had its value: jq's double, maybe rounded
};

struct QueryOutcome {
  QueryStatus status = QueryStatus::Ok;
  std::vector<WsValue> results; // in jq's order; on a runtime error, those before it
  std::string message;          // jq's message or our description, one line (English)
  QueryNumberNotes numbers;
  bool loneSurrogates = false; // the reply holds lone surrogates, which reach jq as U+FFFD
};

class ReplyNumbers;

// Queries over one reply: jq reads the reply once, in a child process started by the first query (or
// by start()), and every later query of the session runs on what it read. A query stopped by a limit
// or a cancel ends the child; the next one starts it again. Not for two threads at once.
class QuerySession {
public:
  // The bytes and the tree (reply is readJsonReply(replyBytes)) must outlive the session.
  QuerySession(std::string_view replyBytes, const WsValue &reply);
  ~QuerySession();
  QuerySession(const QuerySession &) = delete;
  QuerySession &operator=(const QuerySession &) = delete;

  // Starts the child, so that jq reads the reply while the user writes the program.
  void start(std::size_t memoryBytes = QueryLimits().memoryBytes);
  QueryOutcome run(std::string_view program, const QueryLimits &limits = {}, const std::atomic<bool> *cancel = nullptr);
  // Compiles the program in the child and runs none of it: Ok, CompileError, ModulesRefused, or how
  // the child stopped.
  QueryOutcome compile(std::string_view program, const QueryLimits &limits = {});

private:
  QueryOutcome exchange(char mode, std::string_view program, const QueryLimits &limits,
                        const std::atomic<bool> *cancel);
  void stop();
  std::unique_ptr<ReplyNumbers> numbers_;
  std::string storage_;
  std::string_view input_;
  int pid_ = -1;
  int commands_ = -1; // programs go here
  int results_ = -1;  // frames come from here
};

// One query in a session of its own. reply is readJsonReply(replyBytes); cancel, when given and set,
// stops the evaluation.
QueryOutcome runQuery(std::string_view program, std::string_view replyBytes, const WsValue &reply,
                      const QueryLimits &limits = {}, const std::atomic<bool> *cancel = nullptr);

// Compiles the program in a child of its own (over no reply) and runs no part of it; see
// QuerySession::compile.
QueryOutcome compileQuery(std::string_view program, const QueryLimits &limits = {});

// The results laid out as the reply pane lays out a reply, each starting on a line of its own.
std::string layOutResults(const std::vector<WsValue> &results);

// One English line for a failed outcome (empty for Ok): for the command line.
std::string queryFailureText(const QueryOutcome &outcome);
// The same in Turkish, for the window; the program names the character of a syntax error.
std::string queryFailureUserText(const QueryOutcome &outcome, std::string_view program = {});
// A note on numbers and texts jq may have changed (empty when none): English, and Turkish.
std::string queryNumberNote(const QueryOutcome &outcome);
std::string queryNumberUserNote(const QueryOutcome &outcome);
