// A reply compared with the one saved before: the same, different, different only in ignored keys, a
// saved text that no longer reads, and a long difference cut short.
#include "batch/replycheck.h"
#include "history/replydiff.h"
#include "tests/batch/stringlists.h"
#include "values/replyformat.h"
#include "values/replyreader.h"

#include <QtTest>

#include <algorithm>

class TestBatchComparison : public QObject {
  Q_OBJECT
private slots:
  void comparison_data();
  void comparison();
  void longDifferenceIsCut();
};

void TestBatchComparison::comparison_data() {
  QTest::addColumn<QByteArray>("savedReply"); // JSON, saved laid out; empty: the saved text below as it is
  QTest::addColumn<QByteArray>("savedText");
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<QStringList>("ignored");
  QTest::addColumn<bool>("same");
  QTest::addColumn<QString>("inDiff");
  const QByteArray reply = "{\"code\": \"200\", \"msg\": \"\", \"result\": [{\"ad\": \"Ali\", \"zaman\": \"10:00\", "
                           "\"adresler\": [{\"il\": \"Ankara\", \"zaman\": \"10:01\"}]}]}";
  const QByteArray later = QByteArray(reply).replace("10:0", "11:0");
  QTest::newRow("same") << reply << QByteArray() << reply << QStringList{} << true << "";
  QTest::newRow("differs") << reply << QByteArray() << later << QStringList{} << false << "'zaman': '10:00'";
  QTest::newRow("differs only in ignored keys, at every depth")
      << reply << QByteArray() << later << QStringList{"zaman"} << true << "";
  QTest::newRow("ignored keys, other difference stays")
      << reply << QByteArray() << QByteArray(later).replace("Ankara", "İzmir") << QStringList{"zaman"} << false
      << "İzmir";
  QTest::newRow("saved text that no longer reads: compared as it is")
      << QByteArray() << QByteArray("{'code': '200',\n 'msg': ''\n") << reply << QStringList{"zaman"} << false
      << "- 'msg': ''\n";
}

void TestBatchComparison::comparison() {
  QFETCH(QByteArray, savedReply);
  QFETCH(QByteArray, savedText);
  QFETCH(QByteArray, reply);
  QFETCH(QStringList, ignored);
  QFETCH(bool, same);
  QFETCH(QString, inDiff);
  const std::string saved =
      savedReply.isEmpty() ? savedText.toStdString() : formatReply(readJsonReply(savedReply.toStdString())) + "\n";
  const WsValue value = readJsonReply(reply.toStdString());
  const SavedComparison result = compareWithSaved(saved, value, formatReply(value), toStd(ignored), "saved.txt");
  QCOMPARE(result.same, same);
  QVERIFY2(QString::fromStdString(result.diff).contains(inDiff), result.diff.c_str());
  QCOMPARE(result.note.empty(), savedReply.size() > 0 || ignored.isEmpty());
}

void TestBatchComparison::longDifferenceIsCut() {
  std::string savedJson = "[", nowJson = "[";
  for (int i = 0; i < 100; ++i) {
    savedJson += (i ? ", " : "") + std::to_string(i);
    nowJson += (i ? ", " : "") + std::to_string(i + 1000);
  }
  savedJson += "]";
  nowJson += "]";
  const std::string saved = formatReply(readJsonReply(savedJson)) + "\n";
  const WsValue value = readJsonReply(nowJson);
  const std::string laidOut = formatReply(value);
  const SavedComparison result = compareWithSaved(saved, value, laidOut, {}, "saved.txt");
  QVERIFY(!result.same);
  const std::string whole = unifiedDiff(saved, laidOut + "\n", diffLines(saved, laidOut + "\n"), "saved.txt", "reply");
  const auto wholeLines = std::count(whole.begin(), whole.end(), '\n');
  const QStringList lines = QString::fromStdString(result.diff).split('\n', Qt::SkipEmptyParts);
  QCOMPARE(lines.size(), 21);
  QCOMPARE(lines.mid(0, 20).join('\n') + '\n', QString::fromStdString(whole).section('\n', 0, 19) + '\n');
  QCOMPARE(lines.last(), QString("… %1 more lines of difference").arg(wholeLines - 20));
}

QTEST_GUILESS_MAIN(TestBatchComparison)
#include "test_batch_comparison.moc"
