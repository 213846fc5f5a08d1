// The search over a reply's bytes must find exactly what the reply pane's search finds over the same
// text as UTF-16, so that the large-reply view and the editor agree on every match.
#include "search/matchlist.h"
#include "textstore/replysearch.h"
#include "textstore/replytext.h"

#include <QtTest>

class TestReplySearch : public QObject {
  Q_OBJECT

private slots:
  void sameMatchesAsThePane_data();
  void sameMatchesAsThePane();
  void limits_data();
  void limits();
  void invalidExpression();
  void firstMatchReportedAlone();
  void cancelled();
};

void TestReplySearch::sameMatchesAsThePane_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expression");
  const QString reply = QStringLiteral("{\n  \"result\": [\n    {\"ad\": \"Işık Çağ\", \"şehir\": \"İSTANBUL\"},\n"
                                       "    {\"ad\": \"ılık\", \"not\": \"😀 a😀b\"}\n  ]\n}\n");
  QTest::newRow("word") << reply << QStringLiteral("ad");
  QTest::newRow("Turkish letters") << reply << QStringLiteral("Çağ|ılık|İSTANBUL");
  QTest::newRow("no match") << reply << QStringLiteral("yok");
  QTest::newRow("case-insensitive") << reply << QStringLiteral("(?i)istanbul");
  QTest::newRow("dot over a pair") << reply << QStringLiteral("a.b");
  QTest::newRow("character after a pair") << reply << QStringLiteral("😀.");
  QTest::newRow("dot stops at a line feed") << reply << QStringLiteral("\\[.*");
  QTest::newRow("across lines") << reply << QStringLiteral("\\[\\s+\\{");
  QTest::newRow("empty matches") << reply << QStringLiteral("x*");
  QTest::newRow("empty then non-empty") << QStringLiteral("aab ab") << QStringLiteral("a*?b?");
  QTest::newRow("start and end of text") << reply << QStringLiteral("^|$");
  QTest::newRow("word boundaries") << reply << QStringLiteral("\\b");
  QTest::newRow("ASCII word characters") << reply << QStringLiteral("\\w+");
  QTest::newRow("empty text") << QString() << QStringLiteral("a*");
}

void TestReplySearch::sameMatchesAsThePane() {
  QFETCH(QString, text);
  QFETCH(QString, expression);
  const ReplyText reply(text.toStdString());
  const auto pattern = ReplyPattern::compile(expression.toStdString());
  QVERIFY(pattern);
  const PatternSearch found = pattern->findAll(reply.text());
  QCOMPARE(found.end, SearchEnd::finished);
  QCOMPARE(found.count, found.matches.size());
  MatchList got;
  for (const ByteMatch &match : found.matches)
    got.append({int(reply.characterPosition(reply.pointOfByte(match.start))),
                int(reply.characterPosition(reply.pointOfByte(match.end)))});
  const auto expected = findMatches(expression, text);
  QVERIFY(expected && !expected->stopped);
  QCOMPARE(got, expected->matches);
}

// An expression that backtracks without end stops the search instead of holding its thread, and says
// so; empty matches at every character are counted, but only the first million are kept. Both the
// search over a large reply's bytes and the panes' search over UTF-16 keep to this.
void TestReplySearch::limits_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expression");
  QTest::addColumn<qsizetype>("count");
  QTest::addColumn<qsizetype>("kept");
  QTest::addColumn<bool>("stopped");
  const qsizetype many = qsizetype(searchlimits::keptMatches) + 100;
  const QString letters(many, QLatin1Char('a'));
  QTest::newRow("nested repeat on a long line")
      << QStringLiteral("'adres': '") + QStringLiteral("Cumhuriyet Mahallesi ").repeated(40) + QStringLiteral("',")
      << QStringLiteral("(\\w+\\s?)*$") << qsizetype(0) << qsizetype(0) << true;
  QTest::newRow("stops after a match") << QStringLiteral("x1 ") + QString(40, QLatin1Char('a')) +
                                              QStringLiteral(" x2 x3")
                                       << QStringLiteral("x\\d|(a|a)+b") << qsizetype(1) << qsizetype(1) << true;
  QTest::newRow("empty match at each character")
      << letters << QStringLiteral("x*") << many + 1 << qsizetype(searchlimits::keptMatches) << false;
  QTest::newRow("empty expression") << letters << QStringLiteral("(?:)") << many + 1
                                    << qsizetype(searchlimits::keptMatches) << false;
  QTest::newRow("lookahead before each character")
      << letters << QStringLiteral("(?=.)") << many << qsizetype(searchlimits::keptMatches) << false;
  QTest::newRow("ordinary expression") << QStringLiteral("kod kid kxd\nk\nd ") + letters << QStringLiteral("k.d")
                                       << qsizetype(3) << qsizetype(3) << false;
}

void TestReplySearch::limits() {
  QFETCH(QString, text);
  QFETCH(QString, expression);
  QFETCH(qsizetype, count);
  QFETCH(qsizetype, kept);
  QFETCH(bool, stopped);
  const PatternSearch bytes = ReplyPattern::compile(expression.toStdString())->findAll(text.toStdString());
  QCOMPARE(bytes.end, stopped ? SearchEnd::tooComplex : SearchEnd::finished);
  QCOMPARE(qsizetype(bytes.count), count);
  QCOMPARE(qsizetype(bytes.matches.size()), kept);

  const std::optional<PaneMatches> pane = findMatches(expression, text);
  QVERIFY(pane);
  QCOMPARE(pane->stopped, stopped);
  QCOMPARE(pane->count, count);
  QCOMPARE(pane->matches.size(), kept);
  // The same matches kept, the first ones (the texts are ASCII: a byte is a character).
  for (qsizetype i : {qsizetype(0), kept / 2, kept - 1}) {
    if (i < 0 || i >= kept)
      continue;
    QCOMPARE(qsizetype(bytes.matches[size_t(i)].start), qsizetype(pane->matches.at(i).first));
    QCOMPARE(qsizetype(bytes.matches[size_t(i)].end), qsizetype(pane->matches.at(i).second));
  }
  // Of a match at each character, the first million: up to the millionth character.
  if (count > kept)
    QCOMPARE(pane->matches.at(kept - 1).first, int(kept - 1));
}

void TestReplySearch::invalidExpression() {
  std::string error;
  std::size_t offset = 0;
  QVERIFY(!ReplyPattern::compile("ab(c", &error, &offset));
  QVERIFY(!error.empty());
  QCOMPARE(offset, std::size_t(4));
  // Offsets count characters, as the field shows them.
  QVERIFY(!ReplyPattern::compile("çğ[", &error, &offset));
  QCOMPARE(offset, std::size_t(3));
}

// The view selects the first match as soon as it is found: it must come alone, before the text is
// searched further, and the batches together must be the whole list.
void TestReplySearch::firstMatchReportedAlone() {
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += "{\"kod\": " + std::to_string(i) + "}\n";
  const ReplyText reply(text);
  std::vector<std::vector<ByteMatch>> batches;
  SearchControl control;
  std::size_t lastCount = 0;
  control.found = [&](std::vector<ByteMatch> found, const SearchProgress &progress) {
    batches.push_back(std::move(found));
    lastCount = progress.count;
  };
  const auto pattern = ReplyPattern::compile("kod");
  const PatternSearch reported = pattern->findAll(reply.text(), control);
  QCOMPARE(reported.end, SearchEnd::finished);
  QCOMPARE(reported.count, std::size_t(200000));
  // The batches hold the matches; they are not kept a second time.
  QVERIFY(reported.matches.empty());
  QCOMPARE(lastCount, reported.count);
  QVERIFY(batches.size() > 2);
  QCOMPARE(batches.front().size(), std::size_t(1));
  std::vector<ByteMatch> joined;
  for (const auto &batch : batches)
    joined.insert(joined.end(), batch.begin(), batch.end());
  QVERIFY(joined == pattern->findAll(reply.text()).matches);
}

void TestReplySearch::cancelled() {
  const ReplyText reply(std::string(1 << 20, 'a'));
  std::atomic<bool> stop{false};
  SearchControl control;
  control.cancelled = &stop;
  int reports = 0;
  control.found = [&](std::vector<ByteMatch>, const SearchProgress &) {
    ++reports;
    stop = true;
  };
  QCOMPARE(ReplyPattern::compile("a")->findAll(reply.text(), control).end, SearchEnd::cancelled);
  QCOMPARE(reports, 1);
}

QTEST_APPLESS_MAIN(TestReplySearch)
#include "test_replysearch.moc"
