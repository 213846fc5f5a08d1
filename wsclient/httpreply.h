#pragma once

#include "common/failure.h"
#include "values/wsvalue.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// How long each phase of an exchange took, in seconds; the phases follow one another, so they add up
// to the total. Over redirects each phase sums the hops.
struct PhaseTimes {
  double dns = 0;       // name lookup
  double connect = 0;   // TCP connection
  double tls = 0;       // TLS handshake; 0 for http
  double request = 0;   // from the ready connection until the request was handed over
  double firstByte = 0; // from the request until the first byte of the reply
  double transfer = 0;  // from the first byte until the last
  double total = 0;
};

// "dns 0.001 s, connect 0.002 s, tls 0.015 s, first byte 0.120 s, transfer 0.300 s, total 0.438 s"; the
// first byte counts from the ready connection (request sending included).
std::string timingLine(const PhaseTimes &times);
// The same phases in Turkish, one per line, for the statistics line's tooltip: with its decimal point.
std::string timingLinesTurkish(const PhaseTimes &times);

// One HTTP reply as the transport hands it over.
struct HttpReply {
  long status = 0;
  std::string reason;      // the reason phrase of the status line as sent; may be empty
  std::string contentType; // the Content-Type header; empty when the server sent none
  std::string body;        // gzip-decoded when the reply said "Content-Encoding: gzip"
  PhaseTimes timing;
};

// "HTTP 502 Bad Gateway": the status code and the reason phrase (the standard one when the server sent none).
std::string statusText(long status, const std::string &reason);

// A reply whose status is outside 2xx. Both descriptions name the status, the content type, the size
// and the printable start of the body; the reply itself stays available.
class WsHttpError : public WsFailure {
public:
  explicit WsHttpError(HttpReply reply);
  const HttpReply &reply() const noexcept { return *reply_; }

private:
  std::shared_ptr<const HttpReply> reply_;
};

// True when the body can be meant as JSON: after byte order marks, whitespace and zero bytes (UTF-16
// and UTF-32 text) its first character is '{' or '['.
bool looksLikeJson(std::string_view body);

// At most maxChars characters from the start of the body, on one line: every run of whitespace and line
// breaks becomes one space, other control characters and bytes that are not UTF-8 become U+FFFD, and
// "…" marks that more followed.
std::string printableStart(std::string_view body, std::size_t maxChars = 200);

// Reads the body of a 2xx reply with readJsonReply. A body that does not look like JSON (an HTML page,
// nothing at all, plain text) fails with the status, content type, size and start of the body instead
// of the reader's position; a JSON-looking body keeps the reader's own failure.
WsValue readReplyBody(const HttpReply &reply);
// The same, telling `progress` from time to time how many bytes have been read (it may throw to stop).
WsValue readReplyBody(const HttpReply &reply, const std::function<void(std::size_t)> &progress);
