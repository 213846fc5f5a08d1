// The runner that the command-line tests share: a program that hangs or crashes has no exit code, so the
// test that checks the code fails, and nothing is left running.
#include "tests/support/core/processrunner.h"

#include <QTest>

#include <cerrno>
#include <csignal>

class TestProcessRunner : public QObject {
  Q_OBJECT

private slots:
  void endings_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("exitCode"); // -1: none, which no test expects
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<QByteArray>("out");
    const QStringList shell{"-c"};
    QTest::newRow("exits") << "sh" << shell + QStringList{"echo done; echo note >&2"} << QByteArray() << 60000 << 0
                           << false << false << QByteArray("done\n");
    QTest::newRow("exits with a code") << "sh" << shell + QStringList{"exit 3"} << QByteArray() << 60000 << 3 << false
                                       << false << QByteArray();
    QTest::newRow("reads its input") << "cat" << QStringList{} << QByteArray("given\n") << 60000 << 0 << false << false
                                     << QByteArray("given\n");
    // Standard input is closed when nothing is given, so a program that reads it does not wait for ever.
    QTest::newRow("reads no input") << "cat" << QStringList{} << QByteArray() << 60000 << 0 << false << false
                                    << QByteArray();
    QTest::newRow("hangs") << "sh" << shell + QStringList{"echo before; exec sleep 30"} << QByteArray() << 300 << -1
                           << true << false << QByteArray("before\n");
    QTest::newRow("crashes") << "sh" << shell + QStringList{"ulimit -c 0; echo before; kill -SEGV $$"} << QByteArray()
                             << 60000 << -1 << false << true << QByteArray("before\n");
    QTest::newRow("cannot start") << "/nonexistent/program" << QStringList{} << QByteArray() << 60000 << -1 << false
                                  << false << QByteArray();
  }
  void endings() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, timeoutMs);
    QFETCH(int, exitCode);
    QFETCH(bool, timedOut);
    QFETCH(bool, crashed);
    QFETCH(QByteArray, out);
    ProcessRunner runner(program, arguments);
    runner.setInput(input);
    const bool started = runner.start();
    const qint64 pid = runner.processId();
    const ProcessOutcome outcome = runner.finish(timeoutMs);
    QCOMPARE(outcome.exitCode, exitCode);
    QCOMPARE(outcome.timedOut, timedOut);
    QCOMPARE(outcome.crashed, crashed);
    QCOMPARE(outcome.exited(), exitCode >= 0);
    QCOMPARE(outcome.outBytes, out);
    QCOMPARE(outcome.out, QString::fromUtf8(out));
    // What went wrong ends the standard error text, where the tests' messages show it.
    if (!outcome.exited())
      QVERIFY2(outcome.err.endsWith(outcome.failure + QLatin1Char('\n')), qPrintable(outcome.err));
    if (started) {
      errno = 0;
      QVERIFY(::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH);
    }
  }
};

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "test_processrunner.moc"
