#pragma once

#include "wsclient/httpreply.h"

#include <atomic>
#include <string>

// Limits and overrides of one exchange; the defaults are what the window uses.
struct TransportOptions {
  // A connection (including the TLS handshake) not made within this time is a failure.
  long connectTimeoutMs = 15000;
  // A reply that sends no byte for this long is a failure.
  long idleTimeoutMs = 300000;
  // Proxy address handed in by the window (system proxy on macOS/Windows); empty = the environment's.
  std::string proxy;
  // Extra authority file to trust instead of the system store; only tests set it.
  std::string caFile;
  // When given and set (from any thread), the exchange stops within a few tens of milliseconds and
  // throws WsCancelled.
  const std::atomic<bool> *cancel = nullptr;
};

// "OrvWSTester/<version>", sent as the User-Agent.
std::string userAgent();

// POSTs wsInput (UTF-8 JSON text) to wsAdres and returns the 2xx reply, its body gzip-decoded when the
// reply says "Content-Encoding: gzip". Follows 301/302/303 as GET. Any other status throws WsHttpError
// (which keeps the reply); every other failure throws WsFailure, or WsCancelled when options.cancel was
// set. Descriptions are one line and never contain the request body. Safe to call from any thread;
// blocks until the exchange is over.
HttpReply postRequestGetReply(const std::string &wsAdres, const std::string &wsInput,
                              const TransportOptions &options = {});

// postRequestGetReply's body alone.
std::string postRequestGetResult(const std::string &wsAdres, const std::string &wsInput,
                                 const TransportOptions &options = {});

// Decodes a gzip body: every member, zero bytes after a member ignored; anything else, a checksum
// mismatch or a cut-off member throws WsFailure.
std::string gunzipBody(const std::string &body);
