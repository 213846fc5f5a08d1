#pragma once

// The transport's address parsing; callers use wsclient/transport.h.

#include <string>

namespace transport {

struct Target {
  std::string url;   // full address handed to curl
  std::string shown; // the address without user name and password, for descriptions
  std::string host;
};

// Parses `reference` (resolved against `base` when that is not empty) into an http or https address.
// Throws WsFailure, saying what is wrong with the address.
Target parseAddress(const std::string &base, const std::string &reference);

} // namespace transport
