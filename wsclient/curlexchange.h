#pragma once

// One libcurl exchange of the transport, without redirects; callers use wsclient/transport.h.

#include "common/failure.h"
#include "wsclient/boundedbuffer.h"
#include "wsclient/gunzipstream.h"
#include "wsclient/httpreply.h"
#include "wsclient/tlsdiagnostics.h"
#include "wsclient/transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace transport {

struct Target;

using Clock = std::chrono::steady_clock;

// What one exchange saw: its activity, the status line and headers, the body and the certificate check.
struct Exchange {
  CURL *curl = nullptr;
  long idleTimeoutMs = 0;
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;
  bool idleExpired = false;
  Clock::time_point deadline = Clock::time_point::max(); // of the whole exchange, shared by its hops
  bool deadlineExpired = false;

  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers; // names in lower case
  bool statusLineSeen = false;

  // The body: decoded as it comes for a gzip success reply, else as sent; bounded either way.
  BoundedBuffer body;
  std::unique_ptr<GunzipStream> gunzip;
  bool bodyStarted = false;
  bool decodedWhileReading = false;
  std::optional<WsFailure> bodyFailure; // set by the body callback, which must not throw into curl

  CertificateFacts certificate;

  explicit Exchange(size_t limit) : body(limit) {}

  std::string header(const std::string &name) const {
    std::string value;
    bool found = false;
    for (const auto &[key, v] : headers) {
      if (key != name)
        continue;
      value += found ? ", " + v : v;
      found = true;
    }
    return value;
  }
  bool hasHeader(const std::string &name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return h.first == name; });
  }
};

// One HTTP/1.1 exchange without following redirects; a POST of `body` when it is given, else a GET.
// Returns the status; adds the phases of the exchange to times. Failures throw WsFailure (WsCancelled
// when options.cancel was set, WsDeadlinePassed when ex.deadline passed).
long perform(const Target &target, const std::string *body, const TransportOptions &options, Exchange &ex,
             PhaseTimes &times);

} // namespace transport
