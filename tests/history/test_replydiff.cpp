#include "history/replydiff.h"

#include "values/replyformat.h"
#include "values/replyreader.h"

#include <QTest>

namespace {

// "=2 -1 +1" for the hunks: kind and line count.
QString shape(const std::vector<DiffHunk> &hunks) {
  QStringList parts;
  for (const DiffHunk &h : hunks) {
    switch (h.kind) {
    case DiffHunk::Kind::Equal:
      parts << QStringLiteral("=%1").arg(h.oldCount);
      break;
    case DiffHunk::Kind::Removed:
      parts << QStringLiteral("-%1").arg(h.oldCount);
      break;
    case DiffHunk::Kind::Added:
      parts << QStringLiteral("+%1").arg(h.newCount);
      break;
    }
  }
  return parts.join(' ');
}

// Rebuilds both texts from the hunks: every line must be accounted for, in order.
void checkCovers(const std::string &oldText, const std::string &newText, const std::vector<DiffHunk> &hunks) {
  const auto a = splitLines(oldText), b = splitLines(newText);
  std::size_t oldPos = 0, newPos = 0;
  for (const DiffHunk &h : hunks) {
    QCOMPARE(h.oldStart, oldPos);
    QCOMPARE(h.newStart, newPos);
    if (h.kind == DiffHunk::Kind::Equal) {
      QCOMPARE(h.oldCount, h.newCount);
      for (std::size_t k = 0; k < h.oldCount; ++k)
        QCOMPARE(a[oldPos + k], b[newPos + k]);
    }
    oldPos += h.oldCount;
    newPos += h.newCount;
  }
  QCOMPARE(oldPos, a.size());
  QCOMPARE(newPos, b.size());
}

} // namespace

class TestReplyDiff : public QObject {
  Q_OBJECT

private slots:
  void hunks_data() {
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("same") << "a\nb\nc\n"
                          << "a\nb\nc\n"
                          << "=3";
    QTest::newRow("both empty") << ""
                                << ""
                                << "";
    QTest::newRow("from nothing") << ""
                                  << "a\nb\n"
                                  << "+2";
    QTest::newRow("to nothing") << "a\nb\n"
                                << ""
                                << "-2";
    QTest::newRow("changed middle") << "a\nb\nc\n"
                                    << "a\nB\nc\n"
                                    << "=1 -1 +1 =1";
    QTest::newRow("inserted first") << "b\nc\n"
                                    << "a\nb\nc\n"
                                    << "+1 =2";
    QTest::newRow("removed last") << "a\nb\nc\n"
                                  << "a\nb\n"
                                  << "=2 -1";
    QTest::newRow("two apart") << "a\nb\nc\nd\ne\n"
                               << "A\nb\nc\nd\nE\n"
                               << "-1 +1 =3 -1 +1";
    QTest::newRow("no final line feed on one side") << "a\nb"
                                                    << "a\nb\n"
                                                    << "=2";
    QTest::newRow("changed last without line feed") << "a\nb"
                                                    << "a\nc"
                                                    << "=1 -1 +1";
  }
  void hunks() {
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(QString, expected);
    const std::string a = oldText.toStdString(), b = newText.toStdString();
    const auto result = diffLines(a, b);
    QCOMPARE(shape(result), expected);
    checkCovers(a, b, result);
    QCOMPARE(sameLines(result), !expected.contains('-') && !expected.contains('+'));
  }

  // A laid-out listing with scattered edits: the hunks must account for every line of both texts.
  void coversLaidOutReplies() {
    std::string reply = R"({"code": "200", "msg": "", "result": [)";
    for (int i = 0; i < 300; ++i)
      reply += std::string(i ? ", " : "") + "{\"kod\": \"K" + std::to_string(i) +
               "\", \"baslik\": \"çelik boru ölçü şerit güneş kağıt ışık döküm yağ filtre kayış\", \"tutar\": " +
               std::to_string(i * 7) + "}";
    reply += "]}";
    const std::string a = formatReply(readJsonReply(reply));
    std::string b = a;
    for (std::size_t at = 100; at < b.size(); at += 997)
      b[at] = b[at] == 'x' ? 'y' : 'x';
    b.insert(0, "{'extra': 1}\n");
    const auto result = diffLines(a, b);
    QVERIFY(!sameLines(result));
    checkCovers(a, b, result);
  }

  void ignoredMembers() {
    const std::string a = R"({"code": "200", "time": "10:00", "result": [{"id": 1, "stamp": 5, "n": {"stamp": 1}}]})";
    const std::string b = R"({"code": "200", "time": "10:01", "result": [{"id": 1, "stamp": 6, "n": {"stamp": 2}}]})";
    QVERIFY(!sameLines(diffLines(laidOutForComparison(a, {}), laidOutForComparison(b, {}))));
    const std::string la = laidOutForComparison(a, {"time", "stamp"});
    QCOMPARE(la, laidOutForComparison(b, {"time", "stamp"}));
    QCOMPARE(la, std::string("{'code': '200', 'result': [{'id': 1, 'n': {}}]}"));
    // A member's value that merely equals an ignored key stays.
    QCOMPARE(laidOutForComparison(R"({"a": "time"})", {"time"}), std::string("{'a': 'time'}"));
  }

  void folded() {
    std::string a, b;
    for (int i = 0; i < 30; ++i) {
      a += "l" + std::to_string(i) + "\n";
      b += (i == 0 ? std::string("first") : i == 20 ? std::string("twenty") : "l" + std::to_string(i)) + "\n";
    }
    std::vector<int> starts;
    const std::string text = foldedDifference(a, b, diffLines(a, b), starts);
    const QStringList lines = QString::fromStdString(text).split('\n', Qt::SkipEmptyParts);
    // Change, three lines, fold of 13, three lines, change, three lines, fold of the last 6.
    QCOMPARE(lines.size(), 2 + 3 + 1 + 3 + 2 + 3 + 1);
    QCOMPARE(lines[0], QStringLiteral("- l0"));
    QCOMPARE(lines[1], QStringLiteral("+ first"));
    QCOMPARE(lines[2], QStringLiteral("  l1"));
    QCOMPARE(lines[5], QStringLiteral("⋯ 13 satır aynı ⋯"));
    QCOMPARE(lines[6], QStringLiteral("  l17"));
    QCOMPARE(lines[9], QStringLiteral("- l20"));
    QCOMPARE(lines.last(), QStringLiteral("⋯ 6 satır aynı ⋯"));
    QCOMPARE(starts, (std::vector<int>{0, 9}));
  }

  void unified() {
    const std::string a = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n";
    const std::string b = "1\n2\n3\nfour\n5\n6\n7\n8\n9\n10\n11\n12\n13\n";
    const std::string expected = "--- a\n+++ b\n"
                                 "@@ -1,7 +1,7 @@\n 1\n 2\n 3\n-4\n+four\n 5\n 6\n 7\n"
                                 "@@ -10,3 +10,4 @@\n 10\n 11\n 12\n+13\n";
    QCOMPARE(unifiedDiff(a, b, diffLines(a, b), "a", "b"), expected);
    // Changes closer than twice the context share one block.
    const std::string c = "x\n2\n3\n4\n5\n6\ny\n";
    const std::string d = "X\n2\n3\n4\n5\n6\nY\n";
    QCOMPARE(unifiedDiff(c, d, diffLines(c, d), "a", "b"),
             std::string("--- a\n+++ b\n@@ -1,7 +1,7 @@\n-x\n+X\n 2\n 3\n 4\n 5\n 6\n-y\n+Y\n"));
    QCOMPARE(unifiedDiff(a, a, diffLines(a, a), "a", "b"), std::string());
    QCOMPARE(unifiedDiff("", "a\n", diffLines("", "a\n"), "a", "b"), std::string("--- a\n+++ b\n@@ -0,0 +1 @@\n+a\n"));
  }
};

QTEST_APPLESS_MAIN(TestReplyDiff)
#include "test_replydiff.moc"
