#pragma once

#include "textstore/replytext.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class WsValue;

// A laid-out reply ready for a reply pane: as a QString for a text editor up to the large-reply size,
// above it indexed for the large-reply view.
struct PaneText {
  QString small;
  std::shared_ptr<const ReplyText> large;
};

// How far the preparation of a reply on a worker is, in percent for the status line, and where that work
// stops once cancelled (each step throws WsCancelled then). Told by the worker, read by the window.
class PrepareSteps {
public:
  PrepareSteps(std::size_t replyBytes, const std::atomic<bool> &cancel, std::atomic<int> &percent)
      : replyBytes_(replyBytes), cancel_(cancel), percent_(percent) {}
  void read(std::size_t bytesRead) const;
  void laidOut(std::size_t bytesWritten) const;     // the line index follows the layout
  void readAndLaidOut(std::size_t bytesRead) const; // a reply read while it is laid out
  const std::atomic<bool> &cancel() const { return cancel_; }

private:
  void tell(double part) const;
  std::size_t replyBytes_;
  const std::atomic<bool> &cancel_;
  std::atomic<int> &percent_;
};

// The reply's layout as formatReply gives it, for a pane, telling its progress and stopping when
// cancelled: nothing then (or WsCancelled from a step). `replyBytes` is the size of the reply read.
std::optional<PaneText> paneTextWithProgress(const WsValue &value, std::size_t replyBytes, std::size_t largeBytes,
                                             const PrepareSteps &steps);

// The same text for a reply laid out a batch of records at a time, and into `outline` its tree with
// null values for the records (see ShownReply); nothing when it has no long list of records or must be
// read whole (then the whole reading tells what is wrong). Throws WsCancelled when cancelled.
std::optional<PaneText> paneTextInParts(std::string_view reply, std::size_t largeBytes, const PrepareSteps &steps,
                                        std::shared_ptr<const WsValue> &outline);

// The whole tree of a reply that was laid out in parts, read on a worker while `display` shows how far
// it is (Escape or its button stops it); null when stopped.
struct WaitDisplay;
std::shared_ptr<const WsValue> readTreeWhileWaiting(std::string_view reply, WaitDisplay display);

// Nothing when cancelled while indexing. May run on any thread.
std::optional<PaneText> paneTextOf(std::string laidOut, std::size_t largeBytes,
                                   const std::atomic<bool> *cancel = nullptr);

// Below this many bytes a reply is read and laid out at once, in less time than a worker takes to start
// and a status line would be seen.
inline constexpr std::size_t kReadOnWorkerBytes = std::size_t(1) << 20;

// From this many bytes on a reply with a long list of records is laid out a batch of records at a time:
// its whole tree (about twice its size) is read only when the table or a query asks for it.
inline constexpr std::size_t kInPartsBytes = std::size_t(32) << 20;
