#pragma once

#include "common/bytelimit.h"
#include "wsclient/httpreply.h"

#include <atomic>
#include <cstddef>
#include <string>

// Replies larger than this after decoding fail, unless the caller sets another limit.
inline constexpr std::size_t defaultMaxReplyBytes = std::size_t(512) << 20;

// Limits and overrides of one exchange; the defaults are what the window uses.
struct TransportOptions {
  // A connection (including the TLS handshake) not made within this time is a failure.
  long connectTimeoutMs = 15000;
  // A reply that sends no byte for this long is a failure.
  long idleTimeoutMs = 300000;
  // The whole exchange, redirects included, must be over within this time, or it is stopped and fails
  // with WsDeadlinePassed; 0 = no limit. Only this limit holds a server that sends a byte now and then.
  long long deadlineMs = 0;
  // Proxy address handed in by the window (system proxy on macOS/Windows); empty = the environment's.
  std::string proxy;
  // Authority certificates (a PEM bundle) trusted in addition to the system's store; empty = none.
  std::string caFile;
  // Client certificate and its private key (PEM) for servers that ask for one; empty = none. The key
  // may be in the certificate file itself.
  std::string clientCertFile;
  std::string clientKeyFile;
  // Passphrase of an encrypted key.
  std::string clientKeyPassphrase;
  // A reply body (after gzip decoding) larger than this fails as soon as it passes the limit.
  std::size_t maxReplyBytes = defaultMaxReplyBytes;
  // When given and set (from any thread), the exchange stops within a few tens of milliseconds and
  // throws WsCancelled.
  const std::atomic<bool> *cancel = nullptr;
};

// An exchange stopped because it was not over within TransportOptions::deadlineMs.
class WsDeadlinePassed : public WsFailure {
public:
  WsDeadlinePassed(const std::string &description, const std::string &userText, long long deadlineMs)
      : WsFailure(description, userText), deadlineMs_(deadlineMs) {}
  long long deadlineMs() const noexcept { return deadlineMs_; }

private:
  long long deadlineMs_;
};

// "OrvWSTester/<version>", sent as the User-Agent.
std::string userAgent();

// POSTs wsInput (UTF-8 JSON text) to wsAdres and returns the 2xx reply, its body gzip-decoded when the
// reply says "Content-Encoding: gzip". Follows 301/302/303 as GET. Any other status throws WsHttpError
// (which keeps the reply); every other failure throws WsFailure, or WsCancelled when options.cancel was
// set, or WsDeadlinePassed when options.deadlineMs passed. The TLS options (authority file, client
// certificate and key) apply to https addresses only; their files are checked before such an exchange.
// Descriptions are one line and never contain the request body. Safe to call from any thread; blocks
// until the exchange is over.
HttpReply postRequestGetReply(const std::string &wsAdres, const std::string &wsInput,
                              const TransportOptions &options = {});

// postRequestGetReply's body alone.
std::string postRequestGetResult(const std::string &wsAdres, const std::string &wsInput,
                                 const TransportOptions &options = {});

// Decodes a gzip body: every member, zero bytes after a member ignored; anything else, a checksum
// mismatch, a cut-off member or an output beyond maxBytes throws WsFailure.
std::string gunzipBody(const std::string &body, std::size_t maxBytes = defaultMaxReplyBytes);
