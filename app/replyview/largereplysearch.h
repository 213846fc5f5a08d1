#pragma once

#include "textstore/replysearch.h"
#include "textstore/replytext.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// One search at a time over the text of the large-reply view, run on a worker thread. The matches
// arrive in text order while the search goes on; a new search, a new text or clear() stops the old one.
class LargeReplySearch : public QObject {
  Q_OBJECT

public:
  explicit LargeReplySearch(QObject *parent = nullptr);
  ~LargeReplySearch() override;

  // Starts searching `text` for the expression; false (nothing started, the old search stopped) when the
  // expression does not read or is empty.
  bool start(std::shared_ptr<const ReplyText> text, const QString &expression);
  void clear();

  bool running() const { return running_; }
  const std::vector<ByteMatch> &matches() const { return matches_; }
  const std::shared_ptr<const ReplyText> &text() const { return text_; }
  const QString &expression() const { return expression_; }

signals:
  // More matches are in matches(); `first` when they are the first of this search.
  void matchesFound(bool first);
  // The search went through the whole text.
  void finished();

private:
  void stop();

  std::shared_ptr<const ReplyText> text_;
  QString expression_;
  std::vector<ByteMatch> matches_;
  bool running_ = false;
  // Each search has its own flag, so that a stopped worker's late batches are told apart and dropped.
  std::shared_ptr<std::atomic<bool>> cancelled_;
  std::thread worker_;
};
