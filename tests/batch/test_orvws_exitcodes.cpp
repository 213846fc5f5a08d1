// The exit codes that every orvws command shares, and every help stating them.
#include "tests/batch/batchrunfixture.h"
#include "tests/support/core/processrunner.h"

#include <QRegularExpression>
#include <QtTest>

class TestOrvwsExitCodes : public OrvwsBatchFixture {
  Q_OBJECT

private slots:
  void initTestCase() { setUp(); }

  void exitCodes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // in standard error
    const QString address = "--address=" + QString::fromStdString(demo.baseUrl());
    const QString cat = "--catalogue=" + qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files";
    const QStringList login{"run", address, cat, "--user", "demo", "--password-env", "DEMO_PW", "--no-history"};
    QTest::newRow("run: passed") << login + QStringList{"sis_versiyon.json"} << 0 << "saniye sürdü";
    QTest::newRow("run: refused login, with the server's word")
        << QStringList{"run", address, cat, "--user", "demo", "--password-env", "BAD_PW", "sis_versiyon.json"} << 2
        << "the server refused the login: Kullanıcı adı veya şifre hatalı.";
    QTest::newRow("run: no server")
        << QStringList{"run",     "--address",        "http://127.0.0.1:1/", cat, "--user", "demo", "--password-env",
                       "DEMO_PW", "sis_versiyon.json"}
        << 2 << "orvws run:";
    QTest::newRow("run: template that does not read")
        << login + QStringList{qEnvironmentVariable("ORVWS_SOURCE_DIR") +
                               "/tests/samples/fixtures/scf/scf_cari/scf_carikart_kaydet@bozuk.json"}
        << 2 << "scf_carikart_kaydet@bozuk.json:";
    QTest::newRow("run: no firm code for a template that needs one")
        << login + QStringList{"scf_carikart_listele.json"} << 2
        << "the template does not read: line 3: unexpected ',' (no firm code: give --firm or save one in the window)";
    QTest::newRow("run: no folder to compare with")
        << login + QStringList{"--compare", "/yok", "sis_versiyon.json"} << 2 << "no folder /yok to compare with";
    QTest::newRow("run: nothing to run") << QStringList{"run", address} << 64 << "no SERVICE given";
    QTest::newRow("run: time of zero") << login + QStringList{"--max-time=0", "sis_versiyon.json"} << 64
                                       << "--max-time needs a number of seconds above 0";
    QTest::newRow("run: ignored keys without a comparison")
        << login + QStringList{"--ignore-key", "a", "sis_versiyon.json"} << 64 << "--ignore-key needs --compare";
    QTest::newRow("run: flag with a value") << login + QStringList{"--all=yes"} << 64 << "--all takes no value";
    QTest::newRow("json: words of JSON in a shipped template") << QStringList{"json"} << 0 << "";
    QTest::newRow("history: unknown subcommand") << QStringList{"history", "frob"} << 64 << "unknown subcommand";
    QTest::newRow("history: limit after an equals sign") << QStringList{"history", "list", "--limit=5"} << 0 << "";
    QTest::newRow("history: no such run") << QStringList{"history", "show", "999999"} << 2 << "no run 999999";
    QTest::newRow("no command") << QStringList{} << 64 << "Usage: orvws COMMAND";
  }

  void exitCodes() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    ProcessOutcome outcome;
    if (arguments == QStringList{"json"}) {
      ProcessRunner runner(orvwsExecutable(), arguments);
      runner.setEnvironment(environment);
      runner.setInputFile(catalogue + "/sis/sis_genel/login.json"); // "disconnect_same_user": true
      outcome = runner.run();
    } else {
      outcome = orvws(arguments);
    }
    QVERIFY2(outcome.exitCode == exitCode, qPrintable(QString::number(outcome.exitCode) + ": " + outcome.err));
    QVERIFY2(outcome.err.contains(expected), qPrintable(outcome.err));
  }

  void everyHelpStatesTheExitCodes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("orvws") << QStringList{"--help"};
    for (const char *command : {"json", "format", "run", "sample", "history", "profile"})
      QTest::newRow(command) << QStringList{command, "--help"};
  }

  void everyHelpStatesTheExitCodes() {
    QFETCH(QStringList, arguments);
    const ProcessOutcome outcome = orvws(arguments);
    QCOMPARE(outcome.exitCode, 0);
    for (const char *line : {"0 ", "1 ", "2 ", "64 "})
      QVERIFY2(outcome.out.contains(QRegularExpression(QString("\\b%1").arg(line))), line);
    QVERIFY(outcome.out.contains("xit codes"));
  }
};

QTEST_GUILESS_MAIN(TestOrvwsExitCodes)
#include "test_orvws_exitcodes.moc"
