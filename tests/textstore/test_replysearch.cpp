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
  const auto found = pattern->findAll(reply.text());
  QVERIFY(found);
  MatchList got;
  for (const ByteMatch &match : *found)
    got.append({int(reply.characterPosition(reply.pointOfByte(match.start))),
                int(reply.characterPosition(reply.pointOfByte(match.end)))});
  const auto expected = findMatches(expression, text);
  QVERIFY(expected);
  QCOMPARE(got, *expected);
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
  control.found = [&](std::vector<ByteMatch> found, std::size_t, std::size_t) { batches.push_back(std::move(found)); };
  const auto all = ReplyPattern::compile("kod")->findAll(reply.text(), control);
  QVERIFY(all);
  QCOMPARE(all->size(), std::size_t(200000));
  QVERIFY(batches.size() > 2);
  QCOMPARE(batches.front().size(), std::size_t(1));
  std::vector<ByteMatch> joined;
  for (const auto &batch : batches)
    joined.insert(joined.end(), batch.begin(), batch.end());
  QVERIFY(joined == *all);
}

void TestReplySearch::cancelled() {
  const ReplyText reply(std::string(1 << 20, 'a'));
  std::atomic<bool> stop{false};
  SearchControl control;
  control.cancelled = &stop;
  int reports = 0;
  control.found = [&](std::vector<ByteMatch>, std::size_t, std::size_t) {
    ++reports;
    stop = true;
  };
  QVERIFY(!ReplyPattern::compile("a")->findAll(reply.text(), control));
  QCOMPARE(reports, 1);
}

QTEST_APPLESS_MAIN(TestReplySearch)
#include "test_replysearch.moc"
