// --query on the command line: orvws format, a single orvws run, and a batch's comparison.
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/orvwsprocess.h"
#include "tests/support/core/processrunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char *const kCards = R"({"code": "200", "msg": "", "result": [
  {"kod": "C001", "unvan": "Çağrı Işık", "sehir": "Ankara", "bakiye": 9007199254740993, "zaman": "10:01"},
  {"kod": "C002", "unvan": "Ömer Şen", "sehir": "İzmir", "bakiye": 20.5, "zaman": "10:02"}]})";

} // namespace

class TestOrvwsQuery : public QObject {
  Q_OBJECT

  DemoServerProcess demo;
  QTemporaryDir home;
  QProcessEnvironment environment;

  ProcessOutcome run(const QStringList &arguments) {
    return runOrvws(QStringList{"run", "--address=" + QString::fromStdString(demo.baseUrl()), "--user=demo",
                                "--password-env=DEMO_PW", "--firm=1", "--period=1",
                                "--catalogue=" + qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files",
                                "--no-history"} +
                        arguments,
                    environment, 120000);
  }

private slots:
  void initTestCase() {
    QVERIFY2(demo.start(), qPrintable(demo.errorText()));
    environment = orvwsTestEnvironment(home.path());
  }

  void format_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err"); // a part of standard error
    QTest::newRow("select and reshape") << QStringList{"--query",
                                                       R"(.result[] | select(.sehir == "Ankara") | {kod, unvan})"}
                                        << 0 << QByteArray("{'kod': 'C001', 'unvan': 'Çağrı Işık'}\n") << QString();
    QTest::newRow("a stream: one result a line")
        << QStringList{"--query=.result[].kod"} << 0 << QByteArray("'C001'\n'C002'\n") << QString();
    QTest::newRow("no results: nothing written")
        << QStringList{"--query", ".result[] | select(.sehir == \"Van\")"} << 0 << QByteArray() << QString();
    QTest::newRow("big integer kept exact")
        << QStringList{"--query", ".result[0].bakiye"} << 0 << QByteArray("9007199254740993\n") << QString();
    QTest::newRow("computed beyond 2^53: noted")
        << QStringList{"--query", ".result[0].bakiye * 4"} << 0 << QByteArray("36028797018963968\n")
        << "orvws format: note: 1 number(s) beyond 2^53";
    QTest::newRow("does not compile: wrong usage")
        << QStringList{"--query", ".result["} << 64 << QByteArray()
        << "orvws format: the --query program does not compile: syntax error";
    QTest::newRow("import: refused before jq compiles it, wrong usage")
        << QStringList{"--query", R"(import "a" as a; .)"} << 64 << QByteArray()
        << "orvws format: the --query program is refused: modules are not supported";
    QTest::newRow("include: refused") << QStringList{"--query", R"(include "x"; .)"} << 64 << QByteArray()
                                      << "modules are not supported";
    QTest::newRow("jq error: results before it, then 1")
        << QStringList{"--query", ".result[] | .kod, .unvan + 1"} << 1 << QByteArray("'C001'\n")
        << "orvws format: the query stopped with an error: string (\"Çağrı I...) and number (1) cannot be added";
    QTest::newRow("endless: stopped at the time limit, 2")
        << QStringList{"--query", "[repeat(.)]", "--query-time", "0.5"} << 2 << QByteArray()
        << "orvws format: the query was stopped at its time limit";
    QTest::newRow("a result too deep to lay out")
        << QStringList{"--query", "reduce range(2000) as $i (0; [.])"} << 1 << QByteArray() << "orvws format: ";
    QTest::newRow("time limit of zero") << QStringList{"--query", ".", "--query-time=0"} << 64 << QByteArray()
                                        << "--query-time";
  }
  void format() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);
    ProcessRunner runner(orvwsExecutable(), QStringList{"format"} + arguments);
    runner.setInput(kCards);
    const ProcessOutcome outcome = runner.run();
    QVERIFY2(outcome.exitCode == exitCode, qPrintable(QString::number(outcome.exitCode) + ": " + outcome.err));
    QCOMPARE(outcome.outBytes, out);
    QVERIFY2(outcome.err.contains(err), qPrintable(outcome.err));
    if (err.isEmpty())
      QCOMPARE(outcome.err, QString());
  }

  void singleRun() {
    const ProcessOutcome outcome = run({"sis_versiyon.json", "--query", ".result | {urun, api_versiyon}"});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    QCOMPARE(outcome.out, QString("{'api_versiyon': 3, 'urun': 'OrvWS Demo Sunucusu'}\n"));
    QVERIFY(outcome.err.contains("saniye sürdü")); // the statistics line stays

    const ProcessOutcome failed = run({"sis_versiyon.json", "--query", ".result.urun + 1"});
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.err.contains("the query stopped with an error"), qPrintable(failed.err));

    const ProcessOutcome usage = run({"sis_versiyon.json", "--query", "nosuch"});
    QCOMPARE(usage.exitCode, 64);
    QVERIFY2(usage.err.contains("nosuch/0 is not defined"), qPrintable(usage.err));

    const ProcessOutcome modules = run({"sis_versiyon.json", "--query", R"(include "x"; .)"});
    QCOMPARE(modules.exitCode, 64);
    QVERIFY2(modules.err.contains("modules are not supported"), qPrintable(modules.err));

    // The password's variable is not the query's to read.
    const ProcessOutcome secret = run({"sis_versiyon.json", "--query", "[env.DEMO_PW, $ENV.DEMO_PW]"});
    QVERIFY2(secret.exitCode == 0, qPrintable(secret.err));
    QCOMPARE(secret.out, QString("[None, None]\n"));

    const ProcessOutcome batch = run({"--all", "--query", "."});
    QCOMPARE(batch.exitCode, 64);
    QVERIFY2(batch.err.contains("--query in a batch needs --compare"), qPrintable(batch.err));
  }

  // A saved reply that differs in one member (as a timestamp would) compares the same once the
  // query deletes that member on both sides, and differs when the query keeps it.
  void batchComparisonOnAQuery() {
    QTemporaryDir saved;
    QVERIFY(run({"--all", "--save-replies", saved.path()}).exitCode == 0);
    QFile file(saved.filePath("sis_versiyon.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    QVERIFY(text.contains("'urun': 'OrvWS Demo Sunucusu'"));
    text.replace("'urun': 'OrvWS Demo Sunucusu'", "'urun': 'Dün'");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();

    const ProcessOutcome whole = run({"--all", "--compare", saved.path()});
    QCOMPARE(whole.exitCode, 1);
    const ProcessOutcome deleted = run({"--all", "--compare", saved.path(), "--query", "del(.. | .urun?)"});
    QVERIFY2(deleted.exitCode == 0, qPrintable(deleted.err));
    QCOMPARE(deleted.out, QString()); // a batch writes no results

    const ProcessOutcome kept = run({"--all", "--compare", saved.path(), "--query", ".result.urun?"});
    QCOMPARE(kept.exitCode, 1);
    QVERIFY2(kept.err.contains("    -'Dün'"), qPrintable(kept.err));
    QVERIFY2(kept.err.contains("    +'OrvWS Demo Sunucusu'"), qPrintable(kept.err));
    QVERIFY2(kept.err.contains("7 passed, 1 failed"), qPrintable(kept.err));

    // Listings' results are lists, which cannot be indexed by a name.
    const ProcessOutcome failing = run({"--all", "--compare", saved.path(), "--query", ".result.urun"});
    QCOMPARE(failing.exitCode, 1);
    QVERIFY2(failing.err.contains("the query stopped with an error: Cannot index array with string \"urun\""),
             qPrintable(failing.err));
  }
};

QTEST_GUILESS_MAIN(TestOrvwsQuery)
#include "test_orvws_query.moc"
