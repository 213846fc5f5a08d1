/*
 * Runs the orvws executable as a separate process and checks what a caller can observe: the exit
 * code, the exact bytes on standard output and the text on standard error. Input reaches the
 * process either as bytes handed to the runner or as a temporary file, and both routes end in a
 * ProcessOutcome, so one can be held against the other. Tables of rows drive the tests of exit
 * codes and of the two routes, while a Linux test shortens the input file under a process that has
 * it mapped.
 */
#include "tests/support/core/orvwsprocess.h"
#include "tests/support/core/processrunner.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <QTest>

#include <fstream>
#include <string>

namespace {

// Each call starts a fresh process, so no state passes from one row to the next.
ProcessOutcome orvws(const QStringList &arguments, const QByteArray &input = {}) {
  ProcessRunner runner(orvwsExecutable(), arguments);
  runner.setInput(input);
  return runner.run();
}

// The same, with standard input a file (read in place rather than through a pipe).
ProcessOutcome orvwsOnFile(const QStringList &arguments, const QByteArray &input) {
  QTemporaryFile file;
  // A short write counts as a failure too, and flush moves Qt's buffer into the file before
  // another process opens it by name.
  if (!file.open() || file.write(input) != input.size() || !file.flush()) {
    ProcessOutcome none;
    none.failure = none.err = QStringLiteral("no temporary file");
    return none;
  }
  // The temporary file is removed when this function returns, so the process has to be finished by
  // then; run() hands back the outcome, not a running process.
  ProcessRunner runner(orvwsExecutable(), arguments);
  runner.setInputFile(file.fileName());
  return runner.run();
}

#ifdef Q_OS_LINUX
// Whether the process has the file mapped into its memory.
bool hasMapped(qint64 processId, const QString &path) {
  // The kernel lists one mapping per line, with the path at the end. If the process is already
  // gone, the file does not open, no line is read and the answer is false.
  std::ifstream maps("/proc/" + std::to_string(processId) + "/maps");
  // The leading space ties the match to the whole path: for /tmp/a, a line ending in /x/tmp/a does
  // not match.
  const std::string wanted = " " + path.toStdString();
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= wanted.size() && line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0)
      return true;
  return false;
}
#endif

// Some megabytes of records with Turkish texts, so that large inputs take their own roads.
QByteArray records(int count) {
  // With 40000 records kod runs from -20000 to 19999, so both signs occur.
  QByteArray body = "{\"code\": \"200\", \"result\": [";
  for (int i = 0; i < count; ++i)
    body += (i ? ", " : "") + QByteArray("{\"kod\": ") + QByteArray::number(i - 20000) +
            ", \"ad\": \"çok uzun bir şube adı, satırı aşsın diye yazılmış sözcüklerle dolu bir metin " +
            QByteArray::number(i) + "\", \"var\": true}";
  return body + "]}";
}

} // namespace

// QTest fills its table from the slot ending in _data and then runs the slot of the same name once
// for each row.
class TestOrvwsCli : public QObject {
  Q_OBJECT

private slots:
  // The rows fix the meaning of the codes: 0 for success, 1 for input that does not read or is too
  // deep to lay out, 2 for a value that reads but has no JSON form, 64 for a wrong command line.
  void exitCodes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("json") << QStringList{"json"} << QByteArray("{'a': 1,}") << 0 << QByteArray("{\"a\": 1}\n");
    QTest::newRow("json: does not read") << QStringList{"json"} << QByteArray("[1,\n") << 1 << QByteArray();
    QTest::newRow("json: invalid UTF-8") << QStringList{"json"} << QByteArray("'\xFF'") << 1 << QByteArray();
    // The braces without colons read as a set, which JSON cannot express, so the failure comes
    // from writing (2) and not from reading (1).
    QTest::newRow("json: cannot be written") << QStringList{"json"} << QByteArray("{1, 2}") << 2 << QByteArray();
    QTest::newRow("json: placeholders stay")
        << QStringList{"json"} << QByteArray("{'s': '{session_id}'}") << 0 << QByteArray("{\"s\": \"{session_id}\"}\n");
    // The opposite direction of json: strict JSON goes in, Python notation with sorted keys comes
    // out.
    QTest::newRow("format") << QStringList{"format"} << QByteArray(R"({"msg": "", "code": "200"})") << 0
                            << QByteArray("{'code': '200', 'msg': ''}\n");
    QTest::newRow("format: does not read") << QStringList{"format"} << QByteArray("{'a': 1}") << 1 << QByteArray();
    // 5000 levels stay below the 10000 that the reply reader accepts, so it is the layout that
    // refuses.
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
    const ProcessOutcome r = orvws(arguments, input);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.outBytes, out);
    if (exitCode != 0) {
      QVERIFY(!r.errBytes.isEmpty());
      // A message starting with "orvws:" or "Usage" is compared with its own line count and may
      // have several lines; other messages must contain exactly one line break.
      QCOMPARE(r.errBytes.count('\n'), r.errBytes.startsWith("orvws:") || r.errBytes.startsWith("Usage")
                                           ? r.errBytes.count('\n')
                                           : 1); // one-line descriptions
    }
  }

  void fileAndPipeAlike_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    const QByteArray large = records(40000);
    // The texts of the records do not contain "true", so the replacement changes only the values
    // of var and gives json Python notation to read.
    QByteArray notation = large;
    notation.replace("true", "True");
    QTest::newRow("format: large reply") << QStringList{"format"} << large << 0;
    // Without the closing brace the fault shows only once all records have been read.
    QTest::newRow("format: malformed near the end") << QStringList{"format"} << large.left(large.size() - 1) << 1;
    // Some megabytes of layout before the part too deep to lay out: nothing may be written.
    QTest::newRow("format: too deep after much text")
        << QStringList{"format"}
        << large.left(large.size() - 2) + ", " + QByteArray(1500, '[') + QByteArray(1500, ']') + "]}" << 1;
    QTest::newRow("format: small reply") << QStringList{"format"} << QByteArray("[1, 'x']").replace('\'', '"') << 0;
    QTest::newRow("json: large request") << QStringList{"json"} << notation << 0;
    // Cutting the last two bytes, "]}", reopens the list, so the set becomes its last element and
    // the writing fails only after 40000 good records.
    QTest::newRow("json: large request that cannot be written")
        << QStringList{"json"} << notation.left(notation.size() - 2) + ", {1, 2}]}" << 2;
  }
  void fileAndPipeAlike() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    const ProcessOutcome piped = orvws(arguments, input);
    const ProcessOutcome file = orvwsOnFile(arguments, input);
    QCOMPARE(piped.exitCode, exitCode);
    QCOMPARE(file.exitCode, exitCode);
    QCOMPARE(file.outBytes, piped.outBytes);
    QCOMPARE(file.errBytes, piped.errBytes);
    // Output is empty exactly when the run fails: a failure late in the input must not leave part
    // of the text behind.
    QCOMPARE(piped.outBytes.isEmpty(), exitCode != 0);
  }

#ifdef Q_OS_LINUX
  // A file read in place that another program cuts short under the reader ends with a description,
  // not with a bus error.
  void inputFileCutShortWhileRead() {
    QTemporaryFile file;
    QVERIFY(file.open());
    // 20 << 20 is 20971520 repetitions of two bytes, which makes 41943040 bytes.
    const QByteArray ones = QByteArray("1,").repeated(20 << 20);
    // The file is a complete list before the cut, so a failure can come only from the shortening.
    file.write("[" + ones + "1]");
    file.flush();
    ProcessRunner runner(orvwsExecutable(), {"format"});
    runner.setInputFile(file.fileName());
    runner.discardOutput();
    // start() instead of run(), because the test has to act while the process is alive; finish()
    // collects the outcome later.
    QVERIFY(runner.start());
    // Cut as soon as the reader has mapped the file: it is far from done with 40 MB then.
    const QString path = QFileInfo(file.fileName()).canonicalFilePath();
    // The kernel lists resolved paths, hence the canonical path: with a symbolic link in the
    // temporary directory the plain name would never match.
    QTRY_VERIFY_WITH_TIMEOUT(hasMapped(runner.processId(), path), 20000);
    // Touching a mapped page beyond the new end raises SIGBUS on Linux, which the process has to
    // turn into an ordinary exit.
    QVERIFY(file.resize(0));
    const ProcessOutcome outcome = runner.finish();
    QVERIFY2(outcome.exited(), qPrintable(outcome.failure));
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(outcome.errBytes, QByteArray("orvws: the input file was cut short while it was read\n"));
  }
#endif

  // Help that was asked for goes to standard output with code 0, whereas a missing command gives
  // 64 and leaves standard output empty.
  void help() {
    const ProcessOutcome r = orvws({"--help"});
    QCOMPARE(r.exitCode, 0);
    for (const char *word : {"json", "format", "run a template against a server (see orvws run --help)", "Exit codes"})
      QVERIFY2(r.outBytes.contains(word), word);
    for (const char *command : {"json", "format"}) {
      const ProcessOutcome c = orvws({command, "--help"});
      QCOMPARE(c.exitCode, 0);
      QVERIFY(c.outBytes.contains("Exit codes"));
    }
  }
};

// Provides a QCoreApplication without a GUI, whose events the timed wait for the mapping keeps
// processing.
QTEST_GUILESS_MAIN(TestOrvwsCli)
#include "test_orvws_cli.moc"
