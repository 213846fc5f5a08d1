// The search of the large-reply view runs on a worker: the window must never wait for it, and what it
// keeps of a search that matches everywhere is bounded.
#include "app/replyview/largereplysearch.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

class TestLargeReplySearch : public QObject {
  Q_OBJECT

private slots:
  void stopDoesNotWaitForTheWorker();
  void countBeyondTheKeptMatches_data();
  void countBeyondTheKeptMatches();
};

// A worker held inside its search, as by one long match, until the test lets it go.
void TestLargeReplySearch::stopDoesNotWaitForTheWorker() {
  struct Held {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> entered{0};
    std::atomic<int> left{0};
  };
  auto held = std::make_shared<Held>();
  LargeReplySearch search(nullptr,
                          [held](const ReplyPattern &pattern, std::string_view text, const SearchControl &control) {
                            ++held->entered;
                            // Bounded, so that a search that does wait fails here instead of hanging.
                            held->released.wait_for(std::chrono::seconds(20));
                            ++held->left;
                            return pattern.findAll(text, control);
                          });
  const auto text = std::make_shared<const ReplyText>(std::string("kod kod kod"));
  QVERIFY(search.start(text, QStringLiteral("kod")));
  QTRY_COMPARE(held->entered.load(), 1);

  // A new search and a clearing come back while the earlier workers are still inside their search.
  QVERIFY(search.start(text, QStringLiteral("ko")));
  QVERIFY(search.running());
  search.clear();
  QCOMPARE(held->left.load(), 0);
  QVERIFY(!search.running());

  // Let go, the stopped workers report nothing; a new search gives only its own matches.
  QSignalSpy finished(&search, &LargeReplySearch::finished);
  held->release.set_value();
  QVERIFY(search.start(text, QStringLiteral("kod")));
  QVERIFY(finished.wait());
  QTRY_COMPARE(held->left.load(), 3);
  QCoreApplication::processEvents();
  QCOMPARE(finished.count(), 1);
  QCOMPARE(search.matches().size(), std::size_t(3));
  QCOMPARE(search.count(), std::size_t(3));
  QVERIFY(!search.stopped());
}

void TestLargeReplySearch::countBeyondTheKeptMatches_data() {
  QTest::addColumn<QString>("expression");
  QTest::addColumn<std::size_t>("count");
  QTest::addColumn<bool>("stopped");
  const std::size_t letters = searchlimits::keptMatches + 10;
  QTest::newRow("empty matches") << QStringLiteral("x*") << letters + 1 << false;
  QTest::newRow("lookahead") << QStringLiteral("(?=.)") << letters << false;
  QTest::newRow("nested repeat") << QStringLiteral("(a|a)+b") << std::size_t(0) << true;
}

void TestLargeReplySearch::countBeyondTheKeptMatches() {
  QFETCH(QString, expression);
  QFETCH(std::size_t, count);
  QFETCH(bool, stopped);
  LargeReplySearch search;
  QSignalSpy finished(&search, &LargeReplySearch::finished);
  QVERIFY(
      search.start(std::make_shared<const ReplyText>(std::string(searchlimits::keptMatches + 10, 'a')), expression));
  QVERIFY(finished.wait(20000));
  QCOMPARE(search.stopped(), stopped);
  QCOMPARE(search.count(), count);
  QCOMPARE(search.matches().size(), std::min(count, searchlimits::keptMatches));
  QVERIFY(!search.running());
}

QTEST_GUILESS_MAIN(TestLargeReplySearch)
#include "test_largereplysearch.moc"
