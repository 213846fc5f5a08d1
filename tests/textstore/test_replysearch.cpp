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
