#pragma once

#include "wsclient/values/wsvalue.h"

#include <memory>
#include <string>

// The reply in the reply pane, as it came and as it was read: what the views beside the pane (a table of
// its records, a query over it) work on. Shared and immutable, so that a worker may read it while the
// window has moved on to the next reply.
struct ShownReply {
  std::string service;                  // the template's name
  std::string body;                     // the reply's bytes as received (decompressed)
  std::shared_ptr<const WsValue> value; // the tree read from them
};
