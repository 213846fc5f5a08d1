// orvws run records into the history, and orvws history lists, shows and compares the runs.
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/orvwsprocess.h"
#include "tests/support/core/processrunner.h"
#include "tests/support/core/rawserver.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
// The first control character (or byte that is not UTF-8) of what a terminal would be shown; line
// feeds end lines and are allowed. Empty when there is none.
QString firstUnprintable(const QByteArray &bytes) {
  if (QString::fromUtf8(bytes).toUtf8() != bytes)
    return QStringLiteral("bytes that are not UTF-8");
  for (const QChar c : QString::fromUtf8(bytes))
    if ((c.unicode() < 0x20 && c != '\n') || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
      return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QChar('0'));
  return {};
}

// A server for `orvws run` whose replies say what the test wants: the login gives "oturum-1".
RawReply envelope(const std::string &body) {
  return {RawServer::reply(200, "OK", body, {{"Content-Type", "application/json"}})};
}
} // namespace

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

  // A login template run by name keeps neither its password nor the session its reply gives (escaped
  // as a server may escape it) in the history; nor a password in the address.
  void loginTemplateLeavesNoSecret() {
    RawServer server([](const RawRequest &request) {
      if (request.body.find("Sablon-Sifresi-42") != std::string::npos)
        return envelope(R"({"code": "200", "msg": "\u0059ENI-OTURUM\/7"})");
      if (request.body.find("\"login\"") != std::string::npos)
        return envelope(R"({"code": "200", "msg": "oturum-1"})");
      return envelope(R"({"code": "200", "msg": ""})");
    });
    QTemporaryDir templates, data;
    QVERIFY(QDir(templates.path()).mkpath("sis/sis_genel"));
    QFile login(templates.filePath("sis/sis_genel/login.json"));
    QVERIFY(login.open(QIODevice::WriteOnly));
    login.write("{'login': {'username': 'demo', 'Password': 'Sablon-Sifresi-42', 'lang': 'tr'}}\n");
    login.close();
    QProcessEnvironment env = environment;
    env.insert("XDG_DATA_HOME", data.path());
    const QString address = "http://kullanici:Adres-Sifresi-9@127.0.0.1:" + QString::number(server.port()) + "/";
    const ProcessOutcome outcome = orvws({"run", "--address", address, "--user", "demo", "--password-env", "DEMO_PW",
                                          "--catalogue", templates.path(), "login.json"},
                                         env);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));

    const ProcessOutcome shown = orvws({"history", "show", "1"}, env);
    QCOMPARE(shown.exitCode, 0);
    QVERIFY2(!shown.out.contains("OTURUM") && shown.out.contains("'msg': '********'"), qPrintable(shown.out));
    QByteArray stored;
    for (const char *suffix : {"", "-wal"}) {
      QFile file(data.filePath(QString("OrvWSTester/history.sqlite") + suffix));
      if (file.open(QIODevice::ReadOnly))
        stored += file.readAll();
    }
    for (const char *secret : {"Sablon-Sifresi-42", "Adres-Sifresi-9", "kullanici", "oturum-1"})
      QVERIFY2(!stored.contains(secret), secret);
    QVERIFY(stored.contains("\"Password\": \"********\""));
  }

  // A failed run is kept with the window's Turkish line beside the English description, and the
  // command line goes on telling the English one.
  void failedRunKeepsBothDescriptions() {
    RawServer server([](const RawRequest &request) {
      if (request.body.find("\"login\"") != std::string::npos)
        return envelope(R"({"code": "200", "msg": "oturum-1"})");
      return RawReply{RawServer::reply(502, "Bad Gateway", "", {})};
    });
    QTemporaryDir data;
    QProcessEnvironment env = environment;
    env.insert("XDG_DATA_HOME", data.path());
    const ProcessOutcome outcome =
        orvws({"run", "--address", QString::fromStdString(server.url("/")), "--user", "demo", "--password-env",
               "DEMO_PW", "--catalogue", qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files", "sis_versiyon.json"},
              env);
    QVERIFY2(outcome.exitCode != 0, qPrintable(outcome.err));

    const ProcessOutcome shown = orvws({"history", "show", "1"}, env);
    QCOMPARE(shown.exitCode, 1);
    QVERIFY2(shown.err.contains("run 1 has no reply: HTTP 502 Bad Gateway"), qPrintable(shown.err));
    QVERIFY2(!shown.err.contains("Sunucu"), qPrintable(shown.err));
    QByteArray stored;
    for (const char *suffix : {"", "-wal"}) {
      QFile file(data.filePath(QString("OrvWSTester/history.sqlite") + suffix));
      if (file.open(QIODevice::ReadOnly))
        stored += file.readAll();
    }
    QVERIFY(stored.contains("Sunucu hata bildirdi (HTTP 502 Bad Gateway"));
  }

#ifdef Q_OS_UNIX
  // Template names and a server's code that carry terminal controls, line feeds and bytes that are
  // not UTF-8 are shown escaped, in the batch's lines and in the history's list.
  void namesAndCodesArePrintable() {
    RawServer server([](const RawRequest &request) {
      if (request.body.find("\"login\"") != std::string::npos)
        return envelope(R"({"code": "200", "msg": "oturum-1"})");
      return envelope("{\"code\": \"\\u001b]0;pwned\\u0007\\u001b[2J\\u009b1m\\n\", \"msg\": \"\"}");
    });
    QTemporaryDir templates, data;
    const std::string folder = templates.path().toStdString() + "/sis/sis_genel/";
    QVERIFY(QDir(templates.path()).mkpath("sis/sis_genel"));
    for (const std::string name : {"sis_a\x1b[31m.json", "sis_b\nc.json", "sis_\xff\xfe.json"})
      std::ofstream(folder + name) << "{'istek': {'session_id': '{session_id}'}}\n";
    QProcessEnvironment env = environment;
    env.insert("XDG_DATA_HOME", data.path());
    const ProcessOutcome batch = orvws({"run", "--address", QString::fromStdString(server.url("/")), "--user", "demo",
                                        "--password-env", "DEMO_PW", "--catalogue", templates.path(), "--all"},
                                       env);
    QVERIFY2(batch.exitCode == 1, qPrintable(batch.err));
    QVERIFY2(firstUnprintable(batch.errBytes).isEmpty(), qPrintable(firstUnprintable(batch.errBytes)));
    QVERIFY2(batch.err.contains("sis_a\\x1b[31m.json") && batch.err.contains("sis_b\\x0ac.json") &&
                 batch.err.contains("sis_\\xff\\xfe.json"),
             qPrintable(batch.err));

    const ProcessOutcome list = orvws({"history", "list"}, env);
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(firstUnprintable(list.outBytes).isEmpty(), qPrintable(firstUnprintable(list.outBytes)));
    QCOMPARE(list.out.count('\n'), 3);
    QVERIFY2(list.out.contains("  code \\x1b]0;pwned\\x07\\x1b[2J\\u009b1m\\x0a  "), qPrintable(list.out));
    QVERIFY2(list.out.contains("  sis_\\xff\\xfe.json  "), qPrintable(list.out));
    std::filesystem::remove_all(templates.path().toStdString()); // names Qt cannot spell
  }
#endif

#ifdef Q_OS_LINUX
  void fullDisk_data() {
    QTest::addColumn<QString>("size"); // of the file system that holds the history
    QTest::addColumn<int>("replyBytes");
    QTest::newRow("no room for the log's index (disk I/O error)") << "16k" << 100;
    QTest::newRow("no room for the reply (database or disk is full)") << "64k" << 300000;
  }
  // The history on a file system without room, mounted for the run alone: the message names the cause,
  // the file and the way out, and the run itself goes on.
  void fullDisk() {
    QFETCH(QString, size);
    QFETCH(int, replyBytes);
    if (runProcess("unshare", {"-Urm", "true"}).exitCode != 0)
      QSKIP("no user namespace here to mount a small file system in");
    std::string noise(static_cast<std::size_t>(replyBytes), 'a');
    std::uint32_t x = 7;
    for (char &c : noise)
      c = static_cast<char>('a' + ((x = x * 1103515245 + 12345) >> 16) % 26);
    RawServer server([noise](const RawRequest &request) {
      if (request.body.find("\"login\"") != std::string::npos)
        return envelope(R"({"code": "200", "msg": "oturum-1"})");
      return envelope("{\"code\": \"200\", \"msg\": \"\", \"result\": \"" + noise + "\"}");
    });
    QTemporaryDir data;
    QProcessEnvironment env = environment;
    env.insert("XDG_DATA_HOME", data.path());
    ProcessRunner runner(
        "unshare", {"-Urm", "sh", "-c", "mount -t tmpfs -o size=$1 orvws-test \"$2\" && shift 2 && exec \"$@\"", "sh",
                    size, data.path(), orvwsExecutable(), "run", "--address", QString::fromStdString(server.url("/")),
                    "--user", "demo", "--password-env", "DEMO_PW", "--catalogue",
                    qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files", "sis_versiyon.json"});
    runner.setEnvironment(env);
    const ProcessOutcome outcome = runner.run();
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains("orvws run: the history could not be written: ") &&
                 outcome.err.contains("the disk is full (no space left on the device that holds " + data.path() +
                                      "/OrvWSTester/history.sqlite); free some space on it"),
             qPrintable(outcome.err));
  }
#endif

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
