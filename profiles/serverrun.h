#pragma once

#include "history/historystore.h"
#include "wsclient/transport.h"

#include <atomic>
#include <string>
#include <utility>

// One template on a server of its own session: for comparing a service across two servers without
// touching the session the window holds.

struct ServerSide {
  std::string profile; // recorded with the run
  std::string address, user, password, lang = "tr", apiKey, firm, period;
  TransportOptions transport;
};

struct ServerRun {
  RunFacts facts;          // the exchange of the template, for the history; empty service when it never ran
  bool replied = false;    // the template's reply came (facts.replyBytes holds it)
  std::string failure;     // what went wrong, in English; empty when the reply came
  std::string failureText; // the same in Turkish, for the window
};

// Logs in without ending the user's other sessions (the window's own session stays valid), runs the
// template text as the run button does, and logs out again. Never throws; the result says what failed.
ServerRun runOnServer(const ServerSide &side, const std::string &templateText, const std::string &serviceName,
                      const std::string &relativePath);

// Both at once, each on a thread of its own.
std::pair<ServerRun, ServerRun> runOnTwoServers(const ServerSide &first, const ServerSide &second,
                                                const std::string &templateText, const std::string &serviceName,
                                                const std::string &relativePath);
