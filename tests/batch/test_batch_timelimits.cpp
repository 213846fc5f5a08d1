// orvws run against a server that drips its reply a byte a second: --max-time, --timeout and the
// setting "zamansiniri" stop the exchange, and the batch goes on with the next template.
#include "tests/support/core/orvwsprocess.h"
#include "tests/support/core/rawserver.h"
#include "tests/support/core/testfolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Logs in and out at once, answers the quick template at once and drips the slow one's reply, which
// would take 16 s in all.
RawReply answer(const RawRequest &request) {
  const std::string ok = R"({"code": "200", "msg": "oturum-1", "result": []})";
  if (request.body.find("\"yavas\"") == std::string::npos)
    return RawReply{RawServer::reply(200, "OK", ok, {{"Content-Type", "application/json"}})};
  RawReply reply{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 16\r\n\r\n"};
  reply.drip = R"({"code": "200"} )";
  return reply;
}
} // namespace

class TestBatchTimeLimits : public QObject {
  Q_OBJECT

  QTemporaryDir home;
  QTemporaryDir catalogue;
  QProcessEnvironment environment;
  RawServer server{answer};

  QString settingsFile() const { return home.filePath(".orvwstester.conf"); }

private slots:
  void initTestCase() {
    environment = orvwsTestEnvironment(home.path());
    QVERIFY(writeFile(catalogue.filePath("scf/scf_test/scf_hizli.json"), "{'hizli': 1}\n"));
    QVERIFY(writeFile(catalogue.filePath("scf/scf_test/scf_yavas.json"), "{'yavas': 1}\n"));
  }
  void cleanup() { QFile::remove(settingsFile()); }

  void limits_data() {
    QTest::addColumn<QByteArray>("settings"); // lines of the settings file; empty: no file
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected"); // lines of standard error, as patterns
    const QString stopped = R"(took \d+\.\d{3} s, more than --max-time 1\.000 s; the exchange was stopped there)";
    const QString deadline = R"(did not finish its reply within 1 s \(the whole-exchange limit\); raise the limit )"
                             R"(with --timeout or the setting zamansiniri)";
    QTest::newRow("--max-time, one template") << QByteArray() << QStringList{"--max-time", "1", "scf_yavas.json"} << 1
                                              << QStringList{"^orvws run: scf_yavas\\.json: " + stopped + "$"};
    QTest::newRow("--max-time, a batch") << QByteArray() << QStringList{"--max-time=1", "scf/"} << 1
                                         << QStringList{"^scf_hizli\\.json +passed ",
                                                        "^scf_yavas\\.json +failed +- .*\\n    " + stopped + "$",
                                                        "1 passed, 1 failed, 0 errors, 0 skipped"};
    QTest::newRow("--timeout") << QByteArray() << QStringList{"--timeout", "1", "scf_yavas.json"} << 2
                               << QStringList{"^orvws run: scf_yavas\\.json: The server at .* " + deadline + "$"};
    QTest::newRow("--timeout, a batch") << QByteArray() << QStringList{"--timeout", "1", "scf/"} << 2
                                        << QStringList{"^scf_yavas\\.json +error .*\\n    The server .*" + deadline,
                                                       "1 passed, 0 failed, 1 errors, 0 skipped"};
    QTest::newRow("setting") << QByteArray("zamansiniri = 1\n") << QStringList{"scf_yavas.json"} << 2
                             << QStringList{deadline};
    QTest::newRow("--max-time before the setting")
        << QByteArray("zamansiniri = 5\n") << QStringList{"--max-time", "1", "scf_yavas.json"} << 1
        << QStringList{stopped};
  }
  void limits() {
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    if (!settings.isEmpty())
      QVERIFY(writeFile(settingsFile(), "[Ayarlar]\ncevapsiniri = 64\n" + settings + "\n"));
    const ProcessOutcome outcome =
        runOrvws(QStringList{"run", "--address", QString::fromStdString(server.url("/")), "--user", "demo",
                             "--password-env", "DEMO_PW", "--catalogue", catalogue.path(), "--no-history"} +
                     arguments,
                 environment);
    QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.failure + outcome.err));
    for (const QString &pattern : expected)
      QVERIFY2(outcome.err.contains(QRegularExpression(pattern, QRegularExpression::MultilineOption)),
               qPrintable(pattern + "\n" + outcome.err));
    // The session was ended, the slow exchange notwithstanding.
    QVERIFY(server.requests().back().body.find("\"logout\"") != std::string::npos);
  }
};

QTEST_GUILESS_MAIN(TestBatchTimeLimits)
#include "test_batch_timelimits.moc"
