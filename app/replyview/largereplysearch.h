#pragma once

#include "textstore/replysearch.h"
#include "textstore/replytext.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// One search at a time over the text of the large-reply view, run on a worker thread. The matches
// arrive in text order while the search goes on; a new search, a new text or clear() stops the old one
// without waiting for it: its worker ends on its own at its next look at the stop flag, and whatever it
// still reports is dropped.
class LargeReplySearch : public QObject {
  Q_OBJECT

public:
  // What the worker runs over the text; the search of the expression unless a test puts another one.
  using Search = std::function<PatternSearch(const ReplyPattern &, std::string_view, const SearchControl &)>;

  explicit LargeReplySearch(QObject *parent = nullptr, Search search = {});
  ~LargeReplySearch() override;

  // Starts searching `text` for the expression; false (nothing started, the old search stopped) when the
  // expression does not read or is empty.
  bool start(std::shared_ptr<const ReplyText> text, const QString &expression);
  void clear();

  bool running() const { return running_; }
  // The expression proved too complex and the search stopped there; matches() holds what came before.
  bool stopped() const { return stopped_; }
  // The first searchlimits::keptMatches matches, and how many there are so far in all.
  const std::vector<ByteMatch> &matches() const { return matches_; }
  std::size_t count() const { return count_; }
  const std::shared_ptr<const ReplyText> &text() const { return text_; }
  const QString &expression() const { return expression_; }

signals:
  // More matches are in matches(), or count() has grown; `first` when they are the first of this search.
  void matchesFound(bool first);
  // The search ended: it went through the whole text, or stopped() tells that the expression stopped it.
  void finished();

private:
  struct Channel;
  void stop();

  Search search_;
  std::shared_ptr<const ReplyText> text_;
  QString expression_;
  std::vector<ByteMatch> matches_;
  std::size_t count_ = 0;
  bool running_ = false;
  bool stopped_ = false;
  // What the current search's worker reports through; each search has its own, so that a stopped
  // worker's late reports are told apart and dropped.
  std::shared_ptr<Channel> channel_;
};
