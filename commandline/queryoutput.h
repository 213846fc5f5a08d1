#pragma once

#include "query/queryrun.h"

#include <string>

// --query on the command line: the program's check before any work, and how an outcome is written.

// The program's compile message (or its refusal, when it names a module) for a usage fault, or an
// empty text when it compiles. The compiling happens in a limited child, as the query's does.
std::string queryUsageFault(const std::string &program);

// A query's time limit from --query-time (seconds above zero), or a usage fault.
QueryLimits queryLimitsOption(const std::string &text);

// Writes each result laid out and followed by a line feed to standard output, and a note on numbers
// and the failure, if any, to standard error after "orvws COMMAND: ". Returns the exit code: 0, 1 when
// jq stopped with an error or could not read the reply, 2 when a limit stopped the query.
int writeQueryOutcome(const char *command, const QueryOutcome &outcome);

// The exit code of an outcome, as above.
int queryExitCode(const QueryOutcome &outcome);

// The help lines of --query and --query-time, and of the exit codes they add.
extern const char *const kQueryOptionsHelp;
