#pragma once

#include "values/wsvalue.h"

#include <memory>
#include <string>

// The reply in the reply pane, as it came and as it was read: what the views beside the pane (a table of
// its records, a query over it) work on. Shared and immutable, so that a worker may read it while the
// window has moved on to the next reply.
struct ShownReply {
  std::string service; // the template's name
  std::string body;    // the reply's bytes as received (decompressed)
  // The tree read from them. A reply laid out a batch of records at a time has none at first: the window
  // reads it, on its own thread, when the table or a query asks for it (ReplyPane::readShownReplyTree).
  mutable std::shared_ptr<const WsValue> value;
  // Such a reply's tree with null values for its records: its envelope and its record count.
  std::shared_ptr<const WsValue> outline;

  // What the statistics line, the history and the session check read: the tree or the outline.
  const WsValue *envelope() const { return value ? value.get() : outline.get(); }
  std::shared_ptr<const WsValue> sharedEnvelope() const { return value ? value : outline; }
};
