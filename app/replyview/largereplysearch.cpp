#include "app/replyview/largereplysearch.h"

#include "app/replyview/releaseonworker.h"

#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

struct LargeReplySearch::Channel {
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  LargeReplySearch *owner = nullptr; // null once the search is stopped

  // Runs `report` on the owner's thread while the owner still listens. The lock is held only while the
  // report is queued, so that stopping never waits for a match in progress.
  template <class Report> void post(Report &&report) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (owner == nullptr)
      return;
    LargeReplySearch *to = owner;
    // Qt drops the queued call if the owner goes before it runs.
    QMetaObject::invokeMethod(
        to, [to, report = std::forward<Report>(report)]() mutable { report(*to); }, Qt::QueuedConnection);
  }

  void detach() {
    cancelled.store(true);
    const std::lock_guard<std::mutex> lock(mutex);
    owner = nullptr;
  }
};

LargeReplySearch::LargeReplySearch(QObject *parent, Search search) : QObject(parent), search_(std::move(search)) {
  if (!search_)
    search_ = [](const ReplyPattern &pattern, std::string_view text, const SearchControl &control) {
      return pattern.findAll(text, control);
    };
}

LargeReplySearch::~LargeReplySearch() { stop(); }

void LargeReplySearch::stop() {
  if (channel_)
    channel_->detach();
  channel_.reset();
  running_ = false;
}

void LargeReplySearch::clear() {
  stop();
  matches_.clear();
  matches_.shrink_to_fit();
  count_ = 0;
  stopped_ = false;
  text_.reset();
  expression_.clear();
}

bool LargeReplySearch::start(std::shared_ptr<const ReplyText> text, const QString &expression) {
  clear();
  if (!text || expression.isEmpty())
    return false;
  std::optional<ReplyPattern> pattern = ReplyPattern::compile(expression.toStdString());
  if (!pattern)
    return false;
  text_ = std::move(text);
  expression_ = expression;
  running_ = true;
  auto channel = std::make_shared<Channel>();
  channel->owner = this;
  channel_ = channel;
  // Nobody joins the worker: it holds what it needs, and the limits of the search bound how long it
  // takes to see the stop flag.
  std::thread([channel, search = search_, pattern = std::move(*pattern), text = text_]() mutable {
    SearchControl control;
    control.cancelled = &channel->cancelled;
    control.found = [&channel](std::vector<ByteMatch> found, const SearchProgress &progress) {
      channel->post([channel, found = std::move(found), count = progress.count](LargeReplySearch &self) {
        if (self.channel_ != channel)
          return;
        const bool first = self.matches_.empty() && !found.empty();
        self.matches_.insert(self.matches_.end(), found.begin(), found.end());
        self.count_ = count;
        emit self.matchesFound(first);
      });
    };
    const PatternSearch outcome = search(pattern, text->text(), control);
    channel->post([channel, outcome = outcome.end, count = outcome.count](LargeReplySearch &self) {
      if (self.channel_ != channel)
        return;
      self.running_ = false;
      self.count_ = count;
      self.stopped_ = outcome == SearchEnd::tooComplex;
      if (outcome != SearchEnd::cancelled)
        emit self.finished();
    });
    // The last holder of a large text gives its pages back.
    if (text.use_count() == 1) {
      text.reset();
      giveFreedPagesBack();
    }
  }).detach();
  return true;
}
