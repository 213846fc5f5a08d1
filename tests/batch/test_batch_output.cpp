// What a batch writes beside its runs: the JSON report's address and the progress line on a terminal.
#include "batch/batchreport.h"
#include "batch/progress.h"
#include "common/utf8path.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

class TestBatchOutput : public QObject {
  Q_OBJECT

private slots:
  void reportedAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reported");
    QTest::newRow("user and password") << "http://user:secret@erp.example/"
                                       << "http://erp.example/";
    QTest::newRow("user only, with a port") << "https://user@erp.example:8443/ws/"
                                            << "https://erp.example:8443/ws/";
    QTest::newRow("at sign in the password") << "http://user:p@ss@10.0.0.1/"
                                             << "http://10.0.0.1/";
    QTest::newRow("none") << "http://127.0.0.1:8420/"
                          << "http://127.0.0.1:8420/";
  }
  // The JSON report names the batch's address without the user name and password it may carry.
  void reportedAddress() {
    QFETCH(QString, address);
    QFETCH(QString, reported);
    QTemporaryDir dir;
    const QString file = dir.filePath("report.json");
    {
      JsonReport report(pathFromUtf8(file.toStdString()), address.toStdString(), "2026-12-15T10:00:00");
      report.finish(0.5);
    }
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QCOMPARE(QJsonDocument::fromJson(bytes).object()["address"].toString(), reported);
    QVERIFY(!bytes.contains("secret") && !bytes.contains("p@ss"));
  }

  void progressLine_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("escape sequences") << QByteArray("sis_\x1b]0;pwned\x07\x1b[2J.json")
                                      << "sis_\\x1b]0;pwned\\x07\\x1b[2J.json";
    QTest::newRow("line feed") << QByteArray("sis_a\nb.json") << "sis_a\\x0ab.json";
    QTest::newRow("not UTF-8") << QByteArray("sis_\xff\xfe.json") << "sis_\\xff\\xfe.json";
    QTest::newRow("Turkish letters stay") << QByteArray("sis_şirket.json") << "sis_şirket.json";
  }
  // The progress line that a terminal redraws shows the template's name escaped; its own controls
  // (carriage return, clear to the end of the line) are the only ones left.
  void progressLine() {
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    std::FILE *stream = std::tmpfile();
    QVERIFY(stream);
    {
      BatchProgress progress(stream, true, 2);
      progress.starting(0, name.toStdString());
      progress.line("result");
      progress.finish();
    }
    std::fflush(stream);
    std::rewind(stream);
    QByteArray written;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
      written.append(buffer, static_cast<qsizetype>(n));
    std::fclose(stream);
    QVERIFY2(written.startsWith(("[1/2] " + shown).toUtf8()), written.constData());
    written.replace("\r\x1b[K", "");
    written.replace("result\n", "");
    QCOMPARE(QString::fromUtf8(written), "[1/2] " + shown);
  }

  // A failure's lines keep their line feeds; everything else that could steer a terminal is escaped.
  void printableLinesKeepLineFeeds() {
    QCOMPARE(QString::fromStdString(printableLines("code '\x1b[2J'\n    -  'a'\r\n    +  '\xff'")),
             QString("code '\\x1b[2J'\n    -  'a'\\x0d\n    +  '\\xff'"));
  }
};

QTEST_GUILESS_MAIN(TestBatchOutput)
#include "test_batch_output.moc"
