#pragma once

#include "batch/batchreport.h"
#include "batch/runconnection.h"
#include "wsclient/transport.h"

#include <cstddef>
#include <stdexcept>
#include <string>

// Steps that a run on one server and a comparison of two share.

inline constexpr std::size_t kNameChars = 255; // characters of a file name shown

// The wall clock as reports give it.
std::string timestampNow();

// One result line of a batch: name, outcome, code, seconds, kilobytes, records; the reason below it.
std::string resultLine(const ServiceResult &result, std::size_t nameWidth);

// The server said no to the login; what() is the line to show.
struct LoginRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Logs in; returns the session id. Throws LoginRefused, or what the exchange threw.
std::string logIn(const ServerConnection &server, bool keepOtherSessions, const TransportOptions &transport);

// The transport for logging out: no cancel, and short limits whatever the run's own.
TransportOptions logoutTransport(const TransportOptions &transport);

// Logs the session out; a failure is said on standard error with the label.
void logOut(const std::string &address, const std::string &sessionId, const TransportOptions &transport,
            const std::string &label = {});
