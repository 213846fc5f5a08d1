// Ctrl-C in orvws run: once, the run logs out and writes what ran; twice, it stops at once with the
// reports whole and no temporary file left.
#include "tests/batch/batchrunfixture.h"
#include "tests/support/core/processrunner.h"
#include "tests/support/core/rawserver.h"
#include "tests/support/core/testfolders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

#include <csignal>

namespace {
#ifdef Q_OS_LINUX
// Whether a signal sent to the process still waits to be handled; once it does not, a second one is
// not merged with it.
bool signalPending(qint64 pid, int signal) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly))
    return false;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:"))
      if (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (signal - 1)))
        return true;
  return false;
}
#endif
} // namespace

class TestOrvwsInterrupt : public OrvwsBatchFixture {
  Q_OBJECT

private slots:
  void initTestCase() { setUp(); }

#ifdef Q_OS_UNIX
  void interruptLogsOutAndWritesWhatRan() {
    // A server that answers the session calls and the bcs module, and never answers the scf module.
    RawServer server([](const RawRequest &request) -> RawReply {
      if (request.target == "/scf/json")
        return {"", true}; // nothing, ever
      std::string body = "{\"code\": \"200\", \"msg\": \"\", \"result\": {}}";
      if (request.body.find("\"login\"") != std::string::npos)
        body = "{\"code\": \"200\", \"msg\": \"oturum-1\"}";
      return {RawServer::reply(200, "OK", body, {{"Content-Type", "application/json"}})};
    });
    QTemporaryDir templates;
    for (const char *file : {"bcs/bcs_banka/bcs_banka_listele.json", "scf/scf_cari/scf_carikart_listele.json",
                             "sis/sis_genel/sis_versiyon.json"}) {
      QDir(templates.path()).mkpath(QFileInfo(file).path());
      QFile out(templates.filePath(file));
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("{'istek': {'session_id': '{session_id}'}}\n");
    }
    QTemporaryDir reports;
    ProcessRunner runner(orvwsExecutable(),
                         {"run", "--address", QString::fromStdString(server.url("/")), "--user", "demo",
                          "--password-env", "DEMO_PW", "--catalogue", templates.path(), "--no-history", "--all",
                          "--junit", reports.filePath("j.xml"), "--json", reports.filePath("r.json")});
    runner.setEnvironment(environment);
    QVERIFY(runner.start());
    auto waitingAtScf = [&] {
      for (const RawRequest &request : server.requests())
        if (request.target == "/scf/json")
          return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(waitingAtScf(), 20000);
    ::kill(static_cast<pid_t>(runner.processId()), SIGINT);
    const ProcessOutcome outcome = runner.finish(20000);
    QVERIFY2(!outcome.timedOut, qPrintable(outcome.failure));
    const QString err = outcome.err;
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(err.contains("interrupted; 2 of 3 templates ran"), qPrintable(err));
    const std::vector<RawRequest> requests = server.requests();
    QCOMPARE(requests.back().body, std::string("{\"logout\": {\"session_id\": \"oturum-1\"}}"));

    const Junit junit = readJunit(reports.filePath("j.xml"));
    // The tree's order: bcs, scf, sis; the third template was never started.
    QCOMPARE(junit.cases, (QStringList{"bcs_banka_listele.json", "scf_carikart_listele.json"}));
    QCOMPARE(junit.counts["tests"], 2);
    QCOMPARE(junit.counts["errors"], 1);
    QCOMPARE(junit.failureTypes, QStringList{"interrupted"});
    QCOMPARE(readJson(reports.filePath("r.json"))["runs"].toArray().size(), 2);
  }
#endif

#ifdef Q_OS_LINUX
  // A second Ctrl-C ends the run at once with the table's code for an interruption; the reports were
  // written before the logout, and no temporary file stays behind.
  void secondInterrupt_data() {
    QTest::addColumn<bool>("firstInTemplate"); // else both come while the server holds the logout
    QTest::addColumn<bool>("loginTemplate");   // the batch also logs in, and that session's logout is held
    QTest::addColumn<int>("cases");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QStringList>("files"); // of the report folder, at the end
    QTest::newRow("first in a template, second in the logout")
        << true << false << 2 << 1 << QStringList{"bcs_banka_listele.txt", "j.xml", "r.json"};
    QTest::newRow("both in the logout") << false << false << 3 << 0
                                        << QStringList{"bcs_banka_listele.txt", "j.xml", "r.json",
                                                       "scf_carikart_listele.txt", "sis_versiyon.txt"};
    QTest::newRow("both in the logout of a login template's session")
        << false << true << 4 << 0 << QStringList{"bcs_banka_listele.txt",    "j.xml",           "login.txt", "r.json",
                                                  "scf_carikart_listele.txt", "sis_versiyon.txt"};
  }

  void secondInterrupt() {
    QFETCH(bool, firstInTemplate);
    QFETCH(bool, loginTemplate);
    QFETCH(int, cases);
    QFETCH(int, errors);
    QFETCH(QStringList, files);
    // Answers everything but the held calls: the scf module (when the row says so) and the logout of the
    // session that the row's signals wait in.
    const std::string heldSession = loginTemplate ? "oturum-2" : "oturum-1";
    RawServer server([&](const RawRequest &request) -> RawReply {
      if (firstInTemplate && request.target == "/scf/json")
        return {"", true};
      if (request.body.find("\"logout\"") != std::string::npos && request.body.find(heldSession) != std::string::npos)
        return {"", true};
      std::string body = "{\"code\": \"200\", \"msg\": \"\", \"result\": {}}";
      if (request.body.find("\"login\"") != std::string::npos)
        body = request.body.find("sablon") != std::string::npos ? "{\"code\": \"200\", \"msg\": \"oturum-2\"}"
                                                                : "{\"code\": \"200\", \"msg\": \"oturum-1\"}";
      return {RawServer::reply(200, "OK", body, {{"Content-Type", "application/json"}})};
    });
    QTemporaryDir templates;
    QStringList names;
    for (const char *file : {"bcs/bcs_banka/bcs_banka_listele.json", "scf/scf_cari/scf_carikart_listele.json",
                             "sis/sis_genel/sis_versiyon.json"}) {
      QVERIFY(writeFile(templates.filePath(file), "{'istek': {'session_id': '{session_id}'}}\n"));
      names << QFileInfo(file).fileName();
    }
    if (loginTemplate) {
      QVERIFY(writeFile(templates.filePath("sis/sis_genel/login.json"),
                        "{'login': {'username': 'sablon', 'password': 'x', 'disconnect_same_user': False}}\n"));
      names << "login.json";
    }
    QTemporaryDir reports;
    ProcessRunner runner(orvwsExecutable(),
                         QStringList{"run", "--address", QString::fromStdString(server.url("/")), "--user", "demo",
                                     "--password-env", "DEMO_PW", "--catalogue", templates.path(), "--no-history",
                                     "--junit", reports.filePath("j.xml"), "--json", reports.filePath("r.json"),
                                     "--save-replies", reports.path()} +
                             names);
    runner.setEnvironment(environment);
    QVERIFY(runner.start());
    const auto pid = static_cast<pid_t>(runner.processId());
    auto received = [&](const std::string &target, const std::string &part) {
      for (const RawRequest &request : server.requests())
        if (request.target == target && request.body.find(part) != std::string::npos)
          return true;
      return false;
    };
    if (firstInTemplate) {
      QTRY_VERIFY_WITH_TIMEOUT(received("/scf/json", ""), 20000);
      ::kill(pid, SIGINT);
    }
    QTRY_VERIFY_WITH_TIMEOUT(received("/sis/json", "{\"logout\": {\"session_id\": \"" + heldSession), 20000);
    // The logout is held: the reports are whole by now.
    auto reportsWhole = [&] {
      const Junit junit = readJunit(reports.filePath("j.xml"));
      const QJsonObject json = readJson(reports.filePath("r.json"));
      return junit.counts.value("tests") == cases && junit.counts.value("errors") == errors &&
             junit.counts.value("xml errors") == 0 && json["runs"].toArray().size() == cases &&
             json["errors"].toInt(-1) == errors;
    };
    QVERIFY(reportsWhole());
    if (!firstInTemplate) {
      ::kill(pid, SIGINT);
      QTRY_VERIFY_WITH_TIMEOUT(!signalPending(pid, SIGINT), 20000);
    }
    ::kill(pid, SIGINT);
    const ProcessOutcome outcome = runner.finish(20000);
    QVERIFY2(outcome.exited(), qPrintable(outcome.failure));
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(outcome.err.contains("interrupted again; stopped at once"), qPrintable(outcome.err));
    QVERIFY(reportsWhole());
    QCOMPARE(QDir(reports.path()).entryList(QDir::Files | QDir::Hidden), files);
  }
#endif
};

QTEST_GUILESS_MAIN(TestOrvwsInterrupt)
#include "test_orvws_interrupt.moc"
