// orvws run records into the history, and orvws history lists, shows and compares the runs.
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/orvwsprocess.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestHistoryCli : public QObject {
  Q_OBJECT

  DemoServerProcess demo;
  QTemporaryDir home;
  QProcessEnvironment environment;

  ProcessOutcome orvws(const QStringList &arguments, const QProcessEnvironment &env) {
    return runOrvws(arguments, env);
  }
  ProcessOutcome orvws(const QStringList &arguments) { return orvws(arguments, environment); }
  ProcessOutcome run(const QString &service, const QStringList &extra = {}) {
    return orvws(QStringList{"run", "--address", QString::fromStdString(demo.baseUrl()), "--user", "demo",
                             "--password-env", "DEMO_PW", "--firm", "1", "--period", "1", "--catalogue",
                             qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files"} +
                 extra + QStringList{service});
  }

private slots:
  void initTestCase() {
    QVERIFY2(demo.start(), qPrintable(demo.errorText()));
    environment = orvwsTestEnvironment(home.path());
  }

  void recordsListsShowsAndCompares() {
    const ProcessOutcome listing = run("scf_carikart_listele.json");
    QCOMPARE(listing.exitCode, 0);
    QCOMPARE(run("scf_carikart_listele.json", {"--no-history"}).exitCode, 0);
    QCOMPARE(run("sis_versiyon.json").exitCode, 0);
    QCOMPARE(run("scf_carikart_listele.json").exitCode, 0);
    QVERIFY(QFile::exists(home.filePath("data/OrvWSTester/history.sqlite")));

    // Newest first, each line starting with its id; the run without history is not there.
    const ProcessOutcome list = orvws({"history", "list"});
    QCOMPARE(list.exitCode, 0);
    const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(QRegularExpression("^3  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  scf_carikart_listele\\.json  code 200  "
                                "\\d+\\.\\d{4} s  \\d+\\.\\d\\d KB  \\d+ records$")
                 .match(lines[0])
                 .hasMatch(),
             qPrintable(lines[0]));
    QVERIFY(lines[1].startsWith("2  ") && lines[1].contains("sis_versiyon.json") && lines[1].endsWith("  -"));
    QVERIFY(lines[2].startsWith("1  "));
    QCOMPARE(orvws({"history", "list", "--service", "versiyon"}).out.count('\n'), 1);
    QVERIFY(orvws({"history", "list", "--limit", "1"}).out.startsWith("3  "));

    // show gives what the run printed.
    const ProcessOutcome shown = orvws({"history", "show", "1"});
    QCOMPARE(shown.exitCode, 0);
    QCOMPARE(shown.out, listing.out);

    // The session id never reaches the history, in the request or anywhere else.
    const QByteArray session = QByteArray::fromStdString(demo.lastRequest("/sis/json"));
    QVERIFY(session.contains("logout"));
    const QByteArray id = QRegularExpression(QStringLiteral("\"session_id\": \"([^\"]+)\""))
                              .match(QString::fromUtf8(session))
                              .captured(1)
                              .toUtf8();
    QVERIFY(!id.isEmpty());
    QFile db(home.filePath("data/OrvWSTester/history.sqlite"));
    QVERIFY(db.open(QIODevice::ReadOnly));
    QVERIFY(!db.readAll().contains(id));
    QFile wal(home.filePath("data/OrvWSTester/history.sqlite-wal"));
    if (wal.open(QIODevice::ReadOnly))
      QVERIFY(!wal.readAll().contains(id));

    // Same replies: exit 0 and no output; different: 1 and a unified diff.
    const ProcessOutcome same = orvws({"history", "diff", "1", "3"});
    QCOMPARE(same.exitCode, 0);
    QCOMPARE(same.out, QString());
    const ProcessOutcome differ = orvws({"history", "diff", "1", "2"});
    QCOMPARE(differ.exitCode, 1);
    QVERIFY(differ.out.startsWith("--- run 1 scf_carikart_listele.json "));
    QVERIFY(differ.out.contains("\n+++ run 2 sis_versiyon.json "));
    QVERIFY(differ.out.contains("\n@@ -1,"));
    QVERIFY(differ.out.contains("\n+ 'result': {'api_versiyon': 3,"));
    // Without the members that differ, the replies are the same.
    QCOMPARE(orvws({"history", "diff", "1", "2", "--ignore-key", "result", "--ignore-key", "msg"}).exitCode, 0);
  }

  void failures_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no subcommand") << QStringList{"history"} << 64;
    QTest::newRow("unknown subcommand") << QStringList{"history", "drop"} << 64;
    QTest::newRow("show without id") << QStringList{"history", "show"} << 64;
    QTest::newRow("diff with one id") << QStringList{"history", "diff", "1"} << 64;
    QTest::newRow("id not a number") << QStringList{"history", "show", "x1"} << 64;
    QTest::newRow("no such run") << QStringList{"history", "show", "999"} << 2;
    QTest::newRow("diff with no such run") << QStringList{"history", "diff", "1", "999"} << 2;
  }
  void failures() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const ProcessOutcome outcome = orvws(arguments);
    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY(outcome.out.isEmpty());
    QVERIFY(outcome.err.startsWith("orvws history: "));
  }

  // A history that cannot be written leaves the run as it was, and says so once.
  void unwritableHistoryKeepsTheRun() {
    QTemporaryDir other;
    QFile blocker(other.filePath("data"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcessEnvironment env = environment;
    env.insert("XDG_DATA_HOME", other.filePath("data"));
    const ProcessOutcome outcome =
        orvws({"run", "--address", QString::fromStdString(demo.baseUrl()), "--user", "demo", "--password-env",
               "DEMO_PW", "--catalogue", qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files", "sis_versiyon.json"},
              env);
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(outcome.out.startsWith("{'code': '200',"));
    QCOMPARE(outcome.err.count("the history could not be written"), 1);
  }
};

QTEST_GUILESS_MAIN(TestHistoryCli)
#include "test_history_cli.moc"
