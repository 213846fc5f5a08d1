#include "app/replyview/panetext.h"

#include "app/feedback/busywait.h"

#include "common/failure.h"
#include "common/hugepages.h"
#include "values/replyformat.h"
#include "values/replyoutline.h"
#include "values/replyreader.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace {
// Shares of the whole, as measured on listings of 100,000 and 1,000,000 records: reading a little more
// than half, the layout the rest (the line index is made beside it). The layout is about 1.7 times the
// reply.
constexpr double kReadShare = 0.6, kLayoutShare = 0.4;
constexpr double kLayoutPerReplyByte = 1.7;
} // namespace

void PrepareSteps::tell(double part) const {
  if (cancel_.load(std::memory_order_relaxed))
    throw WsCancelled();
  percent_.store(std::clamp(int(part * 100), 0, 99), std::memory_order_relaxed);
}

void PrepareSteps::read(std::size_t bytesRead) const {
  tell(kReadShare * std::min(1.0, double(bytesRead) / double(std::max<std::size_t>(replyBytes_, 1))));
}

void PrepareSteps::readAndLaidOut(std::size_t bytesRead) const {
  tell(double(bytesRead) / double(std::max<std::size_t>(replyBytes_, 1)));
}

void PrepareSteps::laidOut(std::size_t bytesWritten) const {
  const double expected = kLayoutPerReplyByte * double(std::max<std::size_t>(replyBytes_, 1));
  tell(kReadShare + kLayoutShare * std::min(1.0, double(bytesWritten) / expected));
}

namespace {

std::optional<PaneText> paneTextFrom(std::string laidOut, std::size_t largeBytes, const std::atomic<bool> *cancel) {
  PaneText text;
  if (laidOut.size() <= largeBytes) {
    text.small = QString::fromStdString(laidOut);
    return text;
  }
  IndexControl control;
  control.cancelled = cancel;
  std::optional<ReplyText> indexed = ReplyText::build(std::move(laidOut), control);
  if (!indexed)
    return std::nullopt;
  text.large = std::make_shared<const ReplyText>(std::move(*indexed));
  return text;
}

// The layout as it is written, for a second thread that indexes it meanwhile. The text only moves when
// it outgrows its room, and then only while that thread is not reading it.
class FollowedText {
public:
  explicit FollowedText(std::size_t room) {
    text_.reserve(room);
    adviseHugePages(text_.data(), text_.capacity());
  }

  void append(std::string_view piece) {
    if (text_.size() + piece.size() <= text_.capacity()) {
      text_.append(piece);
      return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !reading_; });
    text_.append(piece);
    base_ = text_.data();
    changed_.notify_all();
  }
  // What was appended so far is final: the indexing may go on to there.
  void publish() {
    const std::lock_guard lock(mutex_);
    base_ = text_.data();
    published_ = text_.size();
    changed_.notify_all();
  }
  void close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  std::size_t size() const { return text_.size(); }
  std::string take() { return std::move(text_); }

  // The indexing thread: indexes each published part until closed.
  void follow(ReplyTextIndexer &indexer) {
    std::size_t done = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return closed_ || published_ > done; });
      if (published_ <= done)
        return;
      const char *base = base_;
      const std::size_t end = published_;
      reading_ = true;
      lock.unlock();
      indexer.indexUpTo(base, end);
      done = end;
      lock.lock();
      reading_ = false;
      changed_.notify_all();
    }
  }

private:
  std::string text_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const char *base_ = nullptr;
  std::size_t published_ = 0;
  bool reading_ = false;
  bool closed_ = false;
};

// Closes the text and waits for the indexing thread, also when the layout stops with an exception.
struct IndexingThread {
  FollowedText &text;
  std::thread thread;
  ~IndexingThread() {
    text.close();
    thread.join();
  }
};

using Writer = std::function<void(std::string_view)>;

// The text written by `layOut`, indexed by a second thread as it grows when it is large.
std::optional<PaneText> paneTextLaidOut(const std::function<void(const Writer &)> &layOut, std::size_t replyBytes,
                                        std::size_t largeBytes, const PrepareSteps &steps, bool tellLayout) {
  const auto expected = std::size_t(double(replyBytes) * kLayoutPerReplyByte);
  // Room for the usual layout at once (no regrowth), in huge pages where the system has them.
  FollowedText text(replyBytes * 2);
  ReplyTextIndexer indexer(expected);
  {
    IndexingThread indexing{text, std::thread([&text, &indexer] { text.follow(indexer); })};
    std::size_t told = 0;
    layOut([&](std::string_view piece) {
      text.append(piece);
      if (text.size() - told >= (std::size_t(1) << 20)) {
        told = text.size();
        text.publish();
        if (tellLayout)
          steps.laidOut(told);
      }
    });
    text.publish();
  }
  if (text.size() <= largeBytes) {
    PaneText small;
    small.small = QString::fromStdString(text.take());
    return small;
  }
  IndexControl control;
  control.cancelled = &steps.cancel();
  std::optional<ReplyText> indexed = indexer.finish(text.take(), control);
  if (!indexed)
    return std::nullopt;
  PaneText large;
  large.large = std::make_shared<const ReplyText>(std::move(*indexed));
  return large;
}

} // namespace

std::optional<PaneText> paneTextWithProgress(const WsValue &value, std::size_t replyBytes, std::size_t largeBytes,
                                             const PrepareSteps &steps) {
  return paneTextLaidOut([&value](const Writer &write) { formatReplyTo(value, write); }, replyBytes, largeBytes, steps,
                         true);
}

std::optional<PaneText> paneTextInParts(std::string_view reply, std::size_t largeBytes, const PrepareSteps &steps,
                                        std::shared_ptr<const WsValue> &outline) {
  // A list of records as long as half the reply at least: else the whole tree costs little more.
  std::optional<ReplyOutline> parts = ReplyOutline::find(reply, reply.size() / 2);
  if (!parts)
    return std::nullopt;
  try {
    std::optional<PaneText> text = paneTextLaidOut(
        [&](const Writer &write) {
          formatOutlinedReplyTo(
              reply, *parts, [&steps](std::size_t read) { steps.readAndLaidOut(read); }, write);
        },
        reply.size(), largeBytes, steps, false);
    if (!text)
      throw WsCancelled();
    outline = std::make_shared<const WsValue>(parts->takeTreeWithPlaceholders());
    return text;
  } catch (const ReplyLayoutNeedsWhole &) {
    return std::nullopt; // read whole, which tells what is wrong with it
  }
}

std::shared_ptr<const WsValue> readTreeWhileWaiting(std::string_view reply, WaitDisplay display) {
  std::atomic<int> percent{0};
  display.percent = &percent;
  try {
    return runWhileWaiting(display, [reply, &percent](const std::atomic<bool> &cancel) {
      const PrepareSteps steps(reply.size(), cancel, percent);
      return std::make_shared<const WsValue>(
          readJsonReply(reply, [&steps](std::size_t read) { steps.readAndLaidOut(read); }));
    });
  } catch (const std::exception &) {
    // Stopped: the reply was read once already, in parts, so nothing else fails here.
    return nullptr;
  }
}

std::optional<PaneText> paneTextOf(std::string laidOut, std::size_t largeBytes, const std::atomic<bool> *cancel) {
  return paneTextFrom(std::move(laidOut), largeBytes, cancel);
}
