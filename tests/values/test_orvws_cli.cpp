#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

namespace {

struct Result {
  int exitCode;
  QByteArray out, err;
};

Result orvws(const QStringList &arguments, const QByteArray &input = {}) {
  QProcess process;
  process.start(qEnvironmentVariable("ORVWS_BIN_DIR") + "/orvws", arguments);
  if (!process.waitForStarted())
    return {-1, {}, "not started"};
  process.write(input);
  process.closeWriteChannel();
  process.waitForFinished(60000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
          process.readAllStandardError()};
}

// The same, with standard input a file (read in place rather than through a pipe).
Result orvwsOnFile(const QStringList &arguments, const QByteArray &input) {
  QTemporaryFile file;
  if (!file.open() || file.write(input) != input.size() || !file.flush())
    return {-1, {}, "no temporary file"};
  QProcess process;
  process.setStandardInputFile(file.fileName());
  process.start(qEnvironmentVariable("ORVWS_BIN_DIR") + "/orvws", arguments);
  if (!process.waitForStarted())
    return {-1, {}, "not started"};
  process.waitForFinished(60000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
          process.readAllStandardError()};
}

// Some megabytes of records with Turkish texts, so that large inputs take their own roads.
QByteArray records(int count) {
  QByteArray body = "{\"code\": \"200\", \"result\": [";
  for (int i = 0; i < count; ++i)
    body += (i ? ", " : "") + QByteArray("{\"kod\": ") + QByteArray::number(i - 20000) +
            ", \"ad\": \"çok uzun bir şube adı, satırı aşsın diye yazılmış sözcüklerle dolu bir metin " +
            QByteArray::number(i) + "\", \"var\": true}";
  return body + "]}";
}

} // namespace

class TestOrvwsCli : public QObject {
  Q_OBJECT

private slots:
  void exitCodes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("json") << QStringList{"json"} << QByteArray("{'a': 1,}") << 0 << QByteArray("{\"a\": 1}\n");
    QTest::newRow("json: does not read") << QStringList{"json"} << QByteArray("[1,\n") << 1 << QByteArray();
    QTest::newRow("json: invalid UTF-8") << QStringList{"json"} << QByteArray("'\xFF'") << 1 << QByteArray();
    QTest::newRow("json: cannot be written") << QStringList{"json"} << QByteArray("{1, 2}") << 2 << QByteArray();
    QTest::newRow("json: placeholders stay")
        << QStringList{"json"} << QByteArray("{'s': '{session_id}'}") << 0 << QByteArray("{\"s\": \"{session_id}\"}\n");
    QTest::newRow("format") << QStringList{"format"} << QByteArray(R"({"msg": "", "code": "200"})") << 0
                            << QByteArray("{'code': '200', 'msg': ''}\n");
    QTest::newRow("format: does not read") << QStringList{"format"} << QByteArray("{'a': 1}") << 1 << QByteArray();
    QTest::newRow("format: too deep to lay out")
        << QStringList{"format"} << QByteArray(5000, '[') + QByteArray(5000, ']') << 1 << QByteArray();
    // The words true, false and null read as the run reads them (shipped templates use them); --strict refuses.
    QTest::newRow("json: words of JSON") << QStringList{"json"}
                                         << QByteArray("{'a': true, 'b': false, 'c': null, 'd': 'true'}") << 0
                                         << QByteArray("{\"a\": true, \"b\": false, \"c\": null, \"d\": \"true\"}\n");
    QTest::newRow("json --strict: words of JSON")
        << QStringList{"json", "--strict"} << QByteArray("{'a': true}") << 1 << QByteArray();
    QTest::newRow("json --strict: Python words")
        << QStringList{"json", "--strict"} << QByteArray("[True, None]") << 0 << QByteArray("[true, null]\n");
    QTest::newRow("json: --strict takes no value")
        << QStringList{"json", "--strict=yes"} << QByteArray("[]") << 64 << QByteArray();
    QTest::newRow("json: unexpected argument") << QStringList{"json", "x"} << QByteArray("[]") << 64 << QByteArray();
    QTest::newRow("format: unknown option")
        << QStringList{"format", "--wide"} << QByteArray("[]") << 64 << QByteArray();
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << QByteArray() << 64 << QByteArray();
    QTest::newRow("no command") << QStringList{} << QByteArray() << 64 << QByteArray();
  }
  void exitCodes() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    Result r = orvws(arguments, input);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    if (exitCode != 0) {
      QVERIFY(!r.err.isEmpty());
      QCOMPARE(r.err.count('\n'), r.err.startsWith("orvws:") || r.err.startsWith("Usage") ? r.err.count('\n')
                                                                                          : 1); // one-line descriptions
    }
  }

  void fileAndPipeAlike_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    const QByteArray large = records(40000);
    QByteArray notation = large;
    notation.replace("true", "True");
    QTest::newRow("format: large reply") << QStringList{"format"} << large << 0;
    QTest::newRow("format: malformed near the end") << QStringList{"format"} << large.left(large.size() - 1) << 1;
    // Some megabytes of layout before the part too deep to lay out: nothing may be written.
    QTest::newRow("format: too deep after much text")
        << QStringList{"format"}
        << large.left(large.size() - 2) + ", " + QByteArray(1500, '[') + QByteArray(1500, ']') + "]}" << 1;
    QTest::newRow("format: small reply") << QStringList{"format"} << QByteArray("[1, 'x']").replace('\'', '"') << 0;
    QTest::newRow("json: large request") << QStringList{"json"} << notation << 0;
    QTest::newRow("json: large request that cannot be written")
        << QStringList{"json"} << notation.left(notation.size() - 2) + ", {1, 2}]}" << 2;
  }
  void fileAndPipeAlike() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    Result piped = orvws(arguments, input);
    Result file = orvwsOnFile(arguments, input);
    QCOMPARE(piped.exitCode, exitCode);
    QCOMPARE(file.exitCode, exitCode);
    QCOMPARE(file.out, piped.out);
    QCOMPARE(file.err, piped.err);
    QCOMPARE(piped.out.isEmpty(), exitCode != 0);
  }

#ifdef Q_OS_LINUX
  // A file read in place that another program cuts short under the reader ends with a description,
  // not with a bus error.
  void inputFileCutShortWhileRead() {
    QTemporaryFile file;
    QVERIFY(file.open());
    const QByteArray ones = QByteArray("1,").repeated(20 << 20);
    file.write("[" + ones + "1]");
    file.flush();
    QProcess process;
    process.setStandardInputFile(file.fileName());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(qEnvironmentVariable("ORVWS_BIN_DIR") + "/orvws", {"format"});
    QVERIFY(process.waitForStarted());
    QTest::qWait(200); // mapped by now, and far from done with 40 MB
    QVERIFY(file.resize(0));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(), QByteArray("orvws: the input file was cut short while it was read\n"));
  }
#endif

  void help() {
    Result r = orvws({"--help"});
    QCOMPARE(r.exitCode, 0);
    for (const char *word : {"json", "format", "run a template against a server (see orvws run --help)", "Exit codes"})
      QVERIFY2(r.out.contains(word), word);
    for (const char *command : {"json", "format"}) {
      Result c = orvws({command, "--help"});
      QCOMPARE(c.exitCode, 0);
      QVERIFY(c.out.contains("Exit codes"));
    }
  }
};

QTEST_GUILESS_MAIN(TestOrvwsCli)
#include "test_orvws_cli.moc"
