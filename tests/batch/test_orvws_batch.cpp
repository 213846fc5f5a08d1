// orvws run over many templates against the demo server: reports, checks, saved replies and their
// comparison, Ctrl-C (once and twice), and the exit codes that every orvws command shares.
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/orvwsprocess.h"
#include "tests/support/core/processrunner.h"
#include "tests/support/core/rawserver.h"
#include "tests/support/core/testfolders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <QXmlStreamReader>

#include <chrono>
#include <csignal>
#include <thread>

namespace {
// The counts of a JUnit report's testsuite and the names of its test cases.
struct Junit {
  QMap<QString, int> counts;
  QStringList cases;
  QStringList failureTypes;
};

Junit readJunit(const QString &file) {
  Junit junit;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly))
    return junit;
  QXmlStreamReader xml(&in);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    if (xml.name() == QLatin1String("testsuite"))
      for (const char *count : {"tests", "failures", "errors", "skipped"})
        junit.counts[count] = xml.attributes().value(count).toInt();
    else if (xml.name() == QLatin1String("testcase"))
      junit.cases << xml.attributes().value("name").toString();
    else if (xml.name() == QLatin1String("failure") || xml.name() == QLatin1String("error"))
      junit.failureTypes << xml.attributes().value("type").toString();
  }
  if (xml.hasError())
    junit.counts["xml errors"] = 1;
  return junit;
}

QJsonObject readJson(const QString &file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly))
    return {};
  return QJsonDocument::fromJson(in.readAll()).object();
}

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

class TestOrvwsBatch : public QObject {
  Q_OBJECT

  DemoServerProcess demo;
  QTemporaryDir home;
  QProcessEnvironment environment;
  QString catalogue;

  ProcessOutcome orvws(const QStringList &arguments) { return runOrvws(arguments, environment, 120000); }
  // orvws run against the demo server with the shipped catalogue; values after "=" on purpose.
  ProcessOutcome run(const QStringList &arguments) {
    return orvws(QStringList{"run", "--address=" + QString::fromStdString(demo.baseUrl()), "--user=demo",
                             "--password-env=DEMO_PW", "--firm=1", "--period=1", "--catalogue=" + catalogue,
                             "--no-history"} +
                 arguments);
  }

private slots:
  void initTestCase() {
    QVERIFY2(demo.start(), qPrintable(demo.errorText()));
    environment = orvwsTestEnvironment(home.path());
    environment.insert("BAD_PW", "yanlis");
    catalogue = qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files";
  }

  void wholeCatalogueWithReports() {
    QTemporaryDir reports;
    const ProcessOutcome outcome =
        run({"--all", "--junit", reports.filePath("junit.xml"), "--json=" + reports.filePath("runs.json")});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    QCOMPARE(outcome.out, QString());     // no replies on standard output in a batch
    QVERIFY(!outcome.err.contains('\r')); // no progress line off a terminal
    QVERIFY2(outcome.err.contains(QRegularExpression("^scf_carikart_listele\\.json +passed +200 +\\d+\\.\\d{3} s +"
                                                     "\\d+\\.\\d{2} KB +\\d+ records$",
                                                     QRegularExpression::MultilineOption)),
             qPrintable(outcome.err));
    QVERIFY(outcome.err.contains(
        QRegularExpression("^scf_carikart_sil\\.json +skipped +writes data", QRegularExpression::MultilineOption)));
    QVERIFY(outcome.err.contains(QRegularExpression("8 passed, 0 failed, 0 errors, 8 skipped in \\d+\\.\\d\\d s\n$")));

    const int templates = 16; // the shipped catalogue
    const Junit junit = readJunit(reports.filePath("junit.xml"));
    QCOMPARE(junit.counts["tests"], templates);
    QCOMPARE(junit.counts["skipped"], 8);
    QCOMPARE(junit.counts["failures"], 0);
    QCOMPARE(junit.counts["errors"], 0);
    QCOMPARE(junit.counts.value("xml errors"), 0);
    QCOMPARE(junit.cases.first(), "bcs_banka_listele.json"); // the tree's order
    QCOMPARE(junit.cases.last(), "sis_yetkili_firma_donem_sube_depo.json");

    const QJsonObject json = readJson(reports.filePath("runs.json"));
    QCOMPARE(json["passed"].toInt(), 8);
    const QJsonArray runs = json["runs"].toArray();
    QCOMPARE(runs.size(), templates);
    for (const QJsonValue &value : runs) {
      const QJsonObject runObject = value.toObject();
      if (runObject["outcome"] != "passed")
        continue;
      QCOMPARE(runObject["code"].toString(), "200");
      QCOMPARE(runObject["httpStatus"].toInt(), 200);
      QVERIFY(runObject["replyBytes"].toInt() > 0);
      QVERIFY(runObject["phases"].toObject()["total"].toDouble() > 0);
      QCOMPARE(runObject["records"].isDouble(), runObject["service"].toString().contains("_listele"));
    }
    QVERIFY(demo.lastRequest("/sis/json").rfind("{\"logout\": {\"session_id\": \"", 0) == 0);
  }

  void checks_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // in standard error
    QTest::newRow("another code expected")
        << QStringList{"--expect-code", "201", "sis_versiyon.json", "sis_yetkili_firma_donem_sube_depo.json"} << 1
        << "code '200', expected '201'";
    QTest::newRow("too slow") << QStringList{"--max-time=0.000001", "sis_versiyon.json", "scf_carikart_listele.json"}
                              << 1 << "more than --max-time 0.000 s";
    QTest::newRow("a code the server gives") << QStringList{"--expect-code=200", "sis/sis_genel/", "--include=sis_*"}
                                             << 0 << "1 passed, 0 failed, 0 errors, 0 skipped";
    QTest::newRow("a single run that fails its check shows the reply")
        << QStringList{"--expect-code", "201", "sis_versiyon.json"} << 1
        << "orvws run: sis_versiyon.json: code '200', expected '201'";
  }
  void checks() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    const ProcessOutcome outcome = run(arguments);
    QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(expected), qPrintable(outcome.err));
  }

  void savedRepliesCompared() {
    QTemporaryDir saved;
    QVERIFY(run({"--all", "--save-replies", saved.path()}).exitCode == 0);
    QCOMPARE(QDir(saved.path()).entryList(QDir::Files).size(), 8);
    const ProcessOutcome same = run({"--all", "--compare", saved.path()});
    QVERIFY2(same.exitCode == 0, qPrintable(same.err));

    // Someone's server now answers differently in one member.
    QFile file(saved.filePath("sis_versiyon.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    QVERIFY(text.contains("'urun': 'OrvWS Demo Sunucusu'"));
    text.replace("'urun': 'OrvWS Demo Sunucusu'", "'urun': 'Eski Sunucu'");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();

    QTemporaryDir reports;
    const ProcessOutcome differs = run({"--all", "--compare", saved.path(), "--junit", reports.filePath("j.xml")});
    QCOMPARE(differs.exitCode, 1);
    QVERIFY2(differs.err.contains("    -            'urun': 'Eski Sunucu',"), qPrintable(differs.err));
    QVERIFY2(differs.err.contains("    +            'urun': 'OrvWS Demo Sunucusu',"), qPrintable(differs.err));
    QVERIFY(differs.err.contains("7 passed, 1 failed"));
    const Junit junit = readJunit(reports.filePath("j.xml"));
    QCOMPARE(junit.failureTypes, QStringList{"comparison"});

    const ProcessOutcome ignored = run({"--all", "--compare", saved.path(), "--ignore-key", "urun"});
    QVERIFY2(ignored.exitCode == 0, qPrintable(ignored.err));

    // A template whose saved reply is missing fails; it is not taken for the same.
    QVERIFY(QFile::remove(saved.filePath("sis_versiyon.txt")));
    const ProcessOutcome missing = run({"sis_versiyon.json", "--compare", saved.path()});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.contains("no saved reply"));
  }

  // Replies are saved by file name: a name near the file system's limit, one file name in two folders.
  void saveRepliesByName_data() {
    QTest::addColumn<QStringList>("templates"); // a name of the shipped catalogue, or a file made for the row
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected");               // in standard error
    QTest::addColumn<QStringList>("saved");              // the save folder's files afterwards
    const QString longName = "sis_" + QString(240, 'a'); // 249 bytes with ".json"
    QTest::newRow("a name of 249 bytes") << QStringList{"uzun/" + longName + ".json"} << 0 << "saniye sürdü"
                                         << QStringList{longName + ".txt"};
    QTest::newRow("one file name in two folders")
        << QStringList{"bir/sis_versiyon.json", "iki/sis_versiyon.json"} << 2
        << "--save-replies: two templates would save their replies to the same file sis_versiyon.txt: "
        << QStringList{"sis_versiyon.txt"};
    QTest::newRow("a catalogue name and a file outside it")
        << QStringList{"sis_versiyon.json", "disarida/sis_versiyon.json"} << 2
        << "would save their replies to the same file sis_versiyon.txt" << QStringList{"sis_versiyon.txt"};
    QTest::newRow("one template named twice")
        << QStringList{"sis_versiyon.json", "CATALOGUE/sis/sis_genel/sis_versiyon.json"} << 0 << "1 passed"
        << QStringList{"sis_versiyon.txt"};
  }
  void saveRepliesByName() {
    QFETCH(QStringList, templates);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    QFETCH(QStringList, saved);
    QTemporaryDir files;
    QStringList arguments;
    for (const QString &name : templates) {
      if (name.startsWith("CATALOGUE/")) {
        arguments << catalogue + name.mid(9);
      } else if (name.contains('/')) {
        QVERIFY(writeFile(files.filePath(name), "{'session_id': '{session_id}', 'sis_versiyon': {}}\n"));
        arguments << files.filePath(name);
      } else {
        arguments << name;
      }
    }
    QTemporaryDir folder;
    const QByteArray earlier = "an earlier reply\n";
    QVERIFY(writeFile(folder.filePath("sis_versiyon.txt"), earlier));
    const ProcessOutcome outcome = run(QStringList{"--save-replies", folder.path()} + arguments);
    QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(expected), qPrintable(outcome.err));
    if (!saved.contains("sis_versiyon.txt"))
      saved << "sis_versiyon.txt"; // the earlier one, left alone
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), saved);
    const QByteArray reply = readFileBytes(folder.filePath(saved.first()));
    if (exitCode == 0)
      QVERIFY2(reply.startsWith("{'code': '200',"), reply.constData());
    else
      QCOMPARE(reply, earlier); // nothing overwritten
  }

  // A login template's password and the session its reply gives (escaped as a server may escape it)
  // stay out of the result lines and the reports; so does a password in the address.
  void loginTemplateMaskedInReports() {
    RawServer server([](const RawRequest &request) -> RawReply {
      std::string body = R"({"code": "200", "msg": ""})";
      if (request.body.find("Sablon-Sifresi-42") != std::string::npos)
        body = R"({"code": "200", "msg": "\u0059ENI-OTURUM\/7"})";
      else if (request.body.find("\"login\"") != std::string::npos)
        body = R"({"code": "200", "msg": "oturum-1"})";
      return {RawServer::reply(200, "OK", body, {{"Content-Type", "application/json"}})};
    });
    QTemporaryDir templates, reports;
    QVERIFY(QDir(templates.path()).mkpath("sis/sis_genel"));
    const std::pair<const char *, const char *> files[] = {
        {"sis/sis_genel/login.json", "{'login': {'username': 'demo', 'sifre': 'Sablon-Sifresi-42', 'lang': 'tr'}}\n"},
        {"sis/sis_genel/sis_versiyon.json", "{'istek': {'session_id': '{session_id}'}}\n"}};
    for (const auto &[name, text] : files) {
      QFile out(templates.filePath(name));
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(text);
    }
    const QString address = "http://kullanici:Adres-Sifresi-9@127.0.0.1:" + QString::number(server.port()) + "/";
    const ProcessOutcome outcome =
        orvws({"run", "--address", address, "--user", "demo", "--password-env", "DEMO_PW", "--catalogue",
               templates.path(), "--no-history", "--expect-code", "201", "--json", reports.filePath("r.json"),
               "--junit", reports.filePath("j.xml"), "login.json", "sis_versiyon.json"});
    QVERIFY2(outcome.exitCode == 1, qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains("code '200' (msg: ********), expected '201'"), qPrintable(outcome.err));
    QFile json(reports.filePath("r.json")), junit(reports.filePath("j.xml"));
    QVERIFY(json.open(QIODevice::ReadOnly) && junit.open(QIODevice::ReadOnly));
    const QByteArray jsonBytes = json.readAll();
    QCOMPARE(QJsonDocument::fromJson(jsonBytes).object()["address"].toString(),
             "http://127.0.0.1:" + QString::number(server.port()) + "/");
    for (const QByteArray &written : {outcome.errBytes, jsonBytes, junit.readAll()})
      for (const char *secret : {"OTURUM", "Sablon-Sifresi-42", "Adres-Sifresi-9", "kullanici", "oturum-1"})
        QVERIFY2(!written.contains(secret), secret);
  }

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

QTEST_GUILESS_MAIN(TestOrvwsBatch)
#include "test_orvws_batch.moc"
