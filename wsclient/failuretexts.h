#pragma once

// Descriptions of the transport's failures: what libcurl reported, a reply past its limit; callers use
// wsclient/transport.h.

#include "common/failure.h"
#include "wsclient/transport.h"

#include <curl/curl.h>

#include <cstddef>

namespace transport {

struct Exchange;
struct Target;

// The advice that ends the Turkish line of an address that cannot be used.
extern const char *const checkAddress;

// The failure of a reply body that grew past `limit` bytes.
WsFailure tooLarge(size_t limit);

// The failure of an exchange that was not over within deadlineMs.
WsDeadlinePassed deadlinePassed(const Target &target, long long deadlineMs);

// The failure of an exchange that curl ended with rc.
WsFailure curlFailure(CURLcode rc, const char *errorBuffer, const Target &target, const Exchange &ex,
                      const TransportOptions &options);

} // namespace transport
