#pragma once

#include "batch/batchplan.h"
#include "batch/tableoutput.h"
#include "query/queryrun.h"
#include "settings/credentialstore.h"
#include "wsclient/transport.h"

#include <optional>
#include <string>
#include <vector>

// The options of orvws run, as given on its command line.
struct RunOptions {
  std::optional<std::string> address, user, passwordEnv, firm, period, catalogue;
  std::optional<std::string> caFile, certFile, keyFile, keyPassEnv, apiKeyEnv;
  std::optional<int> maxReplyMb;
  bool timing = false;
  std::string lang = "tr";
  bool langGiven = false;
  std::optional<std::string> profile, against, againstPasswordEnv; // server profiles
  std::string apiKey;
  bool noHistory = false;
  bool keepOtherSessions = false;
  BatchSelection selection;
  std::string expectCode = "200";
  std::optional<double> maxSeconds;
  std::optional<double> timeoutSeconds; // 0: no limit
  std::optional<std::string> junit, json, saveReplies, compare;
  std::vector<std::string> ignoredKeys;
  TableOutputOptions table; // --csv, --xlsx, --delimiter
  std::optional<std::string> query;
  QueryLimits queryLimits;
};

// The help text of orvws run.
std::string runUsage();

// Reads the arguments after "run"; a fault in them throws UsageError.
RunOptions parseOptions(int argc, char **argv);

// The value of an environment variable that an option named; throws when it is not set.
std::string fromEnvironment(const std::string &variable);

// Trust, client certificate, reply and time limits: the options, else what the window saved in the
// settings file of the home folder.
TransportOptions transportOptions(const RunOptions &options, CredentialStore &store, const std::string &home);
