#include "app/replyview/largereplysearch.h"

#include <QMetaObject>

#include <utility>

LargeReplySearch::LargeReplySearch(QObject *parent) : QObject(parent) {}

LargeReplySearch::~LargeReplySearch() { stop(); }

void LargeReplySearch::stop() {
  if (cancelled_)
    cancelled_->store(true);
  // The worker looks at the flag between two matches, so this waits for one match attempt at most.
  if (worker_.joinable())
    worker_.join();
  cancelled_.reset();
  running_ = false;
}

void LargeReplySearch::clear() {
  stop();
  matches_.clear();
  matches_.shrink_to_fit();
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
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  cancelled_ = cancelled;
  worker_ = std::thread([this, pattern = std::move(*pattern), text = text_, cancelled] {
    SearchControl control;
    control.cancelled = cancelled.get();
    control.found = [this, cancelled](std::vector<ByteMatch> found, std::size_t, std::size_t) {
      if (found.empty())
        return;
      // Queued to the window's thread; stop() joins this thread before `this` can go, and a batch
      // that arrives after a stop carries a flag that is no longer the current one.
      QMetaObject::invokeMethod(
          this,
          [this, cancelled, found = std::move(found)]() mutable {
            if (cancelled != cancelled_)
              return;
            const bool first = matches_.empty();
            matches_.insert(matches_.end(), found.begin(), found.end());
            emit matchesFound(first);
          },
          Qt::QueuedConnection);
    };
    const bool whole = pattern.findAll(text->text(), control).has_value();
    QMetaObject::invokeMethod(
        this,
        [this, cancelled, whole] {
          if (cancelled != cancelled_)
            return;
          running_ = false;
          if (whole)
            emit finished();
        },
        Qt::QueuedConnection);
  });
  return true;
}
