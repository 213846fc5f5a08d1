// orvws run against the demo server: the same body as the window, the laid-out reply, exit codes, and
// the sessions it opens.
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/orvwsprocess.h"
#include "tests/support/core/rawserver.h"
#include "tests/support/core/testpki.h"
#include "wsclient/transport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

namespace {
// What the demo server answers to a request that reached a relay in front of it.
std::string answerOf(const DemoServerProcess &demo, const RawRequest &request) {
  // A std::exception from the request, or from substr on an empty target, turns into the answer
  // text instead of leaving the function, so the relay's handler has a body to send back whatever
  // happens. A test then fails on what the run makes of that text.
  try {
    // The base URL ends in a slash and the target starts with one, so the target's first character
    // is dropped: "/bcs/json" is appended as "bcs/json".
    return postRequestGetResult(demo.baseUrl() + request.target.substr(1), request.body);
  } catch (const std::exception &failure) {
    return failure.what();
  }
}

// The status is 200 whatever the body says, so a refusal by the demo server travels on in the
// body's code alone, and its content type marks it as JSON.
RawReply jsonReply(const std::string &body) {
  return {RawServer::reply(200, "OK", body, {{"Content-Type", "application/json; charset=utf-8"}})};
}

// Text that does not parse gives a null document and so an empty object. Looking up a key in it
// yields an empty string, which makes the comparisons below fail instead of crashing.
QJsonObject jsonObject(const std::string &text) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}
} // namespace

// Each test starts the orvws program as a process of its own and judges it by exit code, standard
// output and standard error. One demo server, one set of certificates, one home folder and one
// environment are prepared in initTestCase and shared by the tests after it. Where the demo server
// is too well behaved, or timing matters, a RawServer answers in its place or relays to it. Qt
// Test runs the slots in the order declared here.
class TestOrvwsRun : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void runsListing();
  void outcomes_data();
  void outcomes();
  void settingsFileGivesTheRest();
  void trustAndClientCertificates_data();
  void trustAndClientCertificates();
  void timingLine();
  void sessionIdMaskedInANotationFailure();
  void loginTemplateSessionLoggedOut();
  void runsOfOneUserSideBySide_data();
  void runsOfOneUserSideBySide();
  void sessionEndedSaid_data();
  void sessionEndedSaid();
  void optionMisuse_data();
  void optionMisuse();

private:
  TestPki pki;
  // It keeps running across the tests, and lastRequest gives the latest body on a path, so a check
  // on it has to follow its own run directly.
  DemoServerProcess demo;
  // The settings file that settingsFileGivesTheRest writes here stays for the tests after it, so
  // they give --address and --user themselves.
  QTemporaryDir home;
  // Passwords, the passphrase and the API key reach the program through these variables; the
  // command line carries their names.
  QProcessEnvironment environment;
  // Built from ORVWS_SOURCE_DIR, which has to be set where the tests run; unset, it would leave
  // just "/json_files".
  QString catalogue;
};

// A check that fails in here makes Qt Test skip the test functions, so they can count on the
// server, the certificates and the catalogue path being ready.
void TestOrvwsRun::initTestCase() {
  QVERIFY2(demo.start(), qPrintable(demo.errorText()));
  environment = orvwsTestEnvironment(home.path());
  // The value doubles as a marker: outcomes() looks for this word in standard error, so it must
  // not be one that an ordinary message could contain.
  environment.insert("BAD_PW", "yanlis");
  // Must equal the passphrase that lockedclient is made with below, since the row with the
  // encrypted key hands it over through this variable.
  environment.insert("KEY_PW", "kilit-parola");
  environment.insert("API_KEY", "anahtar-123");
  catalogue = qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files";
  // The authority comes first because the client certificates below name it.
  QVERIFY(pki.makeAuthority("ca"));
  QVERIFY(pki.makeServerCert("server", "IP:127.0.0.1"));
  QVERIFY(pki.makeServerCert("wronghost", "DNS:wronghost.invalid"));
  QVERIFY(pki.makeClientCert("client", "ca"));
  QVERIFY(pki.makeClientCert("lockedclient", "ca", "kilit-parola"));
}

void TestOrvwsRun::runsListing() {
  const QString address = QString::fromStdString(demo.baseUrl());
  const ProcessOutcome outcome =
      runOrvws({"run", "--address", address, "--user", "demo", "--password-env", "DEMO_PW", "--firm", "1", "--period",
                "1", "--catalogue", catalogue, "scf_carikart_listele.json"},
               environment);
  QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
  QVERIFY(outcome.out.startsWith("{'code': '200',"));
  // The pattern is anchored at both ends, so standard error must hold the figures and nothing
  // else. "12 sonuç bulundu. 0.0123 saniye sürdü. 4.56 Kilobyte." with its newline passes; an
  // extra warning line before or after it would fail.
  QVERIFY2(QRegularExpression(R"(^\d+ sonuç bulundu\. \d+\.\d{4} saniye sürdü\. \d+\.\d{2} Kilobyte\.\n$)")
               .match(outcome.err)
               .hasMatch(),
           qPrintable(outcome.err));
  // The same body as the window sends, and the session was ended afterwards.
  const std::string sent = demo.lastRequest("/scf/json");
  // The codes were given as option text but must arrive as bare numbers, firm before period.
  QVERIFY(sent.find("\"firma_kodu\": 1, \"donem_kodu\": 1") != std::string::npos);
  // rfind with position 0 looks at the start of the body only. As the latest request on /sis/json
  // is the logout, nothing else followed it on that path.
  QVERIFY(demo.lastRequest("/sis/json").rfind("{\"logout\": {\"session_id\": \"", 0) == 0);
}

// The rows fix the meaning of the exit codes: 64 for a command line that cannot be accepted as
// written, 2 for a run that fails before it gets a service's reply, 0 for success. Code 1, for a
// service that answers with another code than '200', is covered by the side by side and session
// tests below.
void TestOrvwsRun::outcomes_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::newRow("wrong password") << QStringList{"--user", "demo", "--password-env", "BAD_PW", "sis_versiyon.json"}
                                  << 2;
  QTest::newRow("password on the command line") << QStringList{"--password", "demo", "sis_versiyon.json"} << 64;
  QTest::newRow("no service") << QStringList{"--user", "demo"} << 64;
  // Zero is refused here, unlike --timeout, where it stands for no limit.
  QTest::newRow("reply limit of zero") << QStringList{"--max-reply-mb", "0", "sis_versiyon.json"} << 64;
  QTest::newRow("both API key options") << QStringList{"--api-key", "a", "--api-key-env", "API_KEY",
                                                       "sis_versiyon.json"}
                                        << 64;
  QTest::newRow("API key from the environment")
      << QStringList{"--user", "demo", "--password-env", "DEMO_PW", "--api-key-env", "API_KEY", "sis_versiyon.json"}
      << 0;
  // The command line itself is well formed and the environment lacks the variable, so the code is
  // 2 and not 64.
  QTest::newRow("API key variable not set")
      << QStringList{"--user", "demo", "--password-env", "DEMO_PW", "--api-key-env", "NO_SUCH_VAR", "sis_versiyon.json"}
      << 2;
  QTest::newRow("unknown template") << QStringList{"--user", "demo", "--password-env", "DEMO_PW", "yok.json"} << 2;
  // A template may be given by its path as well as by its bare file name. CATALOGUE is a
  // placeholder that outcomes() replaces with the real folder.
  QTest::newRow("template path") << QStringList{"--user",   "demo",   "--password-env",
                                                "DEMO_PW",  "--firm", "1",
                                                "--period", "1",      "CATALOGUE/sis/sis_genel/sis_versiyon.json"}
                                 << 0;
}

void TestOrvwsRun::outcomes() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  // Replaces in place and inside longer strings, so "CATALOGUE/sis/..." becomes a full path while
  // arguments without the word stay as they are.
  arguments.replaceInStrings("CATALOGUE", catalogue);
  const ProcessOutcome outcome = runOrvws(
      QStringList{"run", "--address", QString::fromStdString(demo.baseUrl()), "--catalogue", catalogue} + arguments,
      environment);
  QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
  QVERIFY(!outcome.err.contains("yanlis"));
}

// The command line leaves out the address, the user, the firm and the period. The run can only
// succeed if it takes the address and the user from the file in its home folder.
void TestOrvwsRun::settingsFileGivesTheRest() {
  QFile file(home.path() + "/.orvwstester.conf");
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(
      QStringLiteral(
          "[Ayarlar]\nwsadres = %1\nkullaniciadi = demo\nfirmakodu = 1\ndonemkodu = 1\nfontsize = 14\nlang = tr\n\n")
          .arg(QString::fromStdString(demo.baseUrl()))
          .toUtf8());
  // Closing writes out what QFile still buffers; the child process might otherwise read an empty
  // or partial file.
  file.close();
  const ProcessOutcome outcome =
      runOrvws({"run", "--password-env", "DEMO_PW", "--catalogue", catalogue, "sis_versiyon.json"}, environment);
  QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
  QVERIFY(outcome.out.startsWith("{'code': '200'"));
}

// The rows go through the server's certificate first and the client's second, and each success row
// differs from a failure row in the options that cure it. Rows that succeed expect an empty text
// in standard error, which contains() finds in anything, so those are judged by exit code and
// output.
void TestOrvwsRun::trustAndClientCertificates_data() {
  QTest::addColumn<QString>("certificate"); // the server's
  QTest::addColumn<bool>("askClient");      // the server wants a client certificate from "ca"
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("expected"); // in standard error
  QTest::newRow("own authority not given") << "server" << false << QStringList{} << 2
                                           << "does not verify (unknown issuer): subject CN=server, issuer CN=OrvWS ca";
  QTest::newRow("own authority given") << "server" << false << QStringList{"--cacert", "PKI/ca.pem"} << 0 << "";
  QTest::newRow("another host name") << "wronghost" << false << QStringList{"--cacert", "PKI/ca.pem"} << 2
                                     << "does not verify (name mismatch)";
  QTest::newRow("client certificate missing")
      << "server" << true << QStringList{"--cacert", "PKI/ca.pem"} << 2 << "asks for a client certificate";
  QTest::newRow("client certificate given")
      << "server" << true
      << QStringList{"--cacert", "PKI/ca.pem", "--cert", "PKI/client.pem", "--key", "PKI/client.key"} << 0 << "";
  // The command line names the variable KEY_PW; the passphrase itself does not appear among the
  // arguments.
  QTest::newRow("encrypted key, passphrase from the environment")
      << "server" << true << QStringList{"--cacert", "PKI/ca.pem",           "--cert",         "PKI/lockedclient.pem",
                                         "--key",    "PKI/lockedclient.key", "--key-pass-env", "KEY_PW"}
      << 0 << "";
}

void TestOrvwsRun::trustAndClientCertificates() {
  QFETCH(QString, certificate);
  QFETCH(bool, askClient);
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, expected);
  // The certificate and the demand for a client certificate are start arguments, so each row needs
  // a server of its own beside the shared one, which speaks plain HTTP.
  DemoServerProcess server;
  QStringList serverArguments{"--tls-cert", pki.path(certificate + ".pem"), "--tls-key",
                              pki.path(certificate + ".key")};
  if (askClient)
    serverArguments += QStringList{"--tls-client-ca", pki.path("ca.pem")};
  QVERIFY2(server.start(serverArguments), qPrintable(server.errorText()));
  // "PKI/" marks a file in the folder of the test certificates: "PKI/ca.pem" turns into the full
  // path of ca.pem there.
  arguments.replaceInStrings("PKI/", pki.path("") + "/");
  const ProcessOutcome outcome =
      runOrvws(QStringList{"run", "--address", QString::fromStdString(server.baseUrl()), "--user", "demo",
                           "--password-env", "DEMO_PW", "--catalogue", catalogue} +
                   arguments + QStringList{"sis_versiyon.json"},
               environment);
  QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
  QVERIFY2(outcome.err.contains(expected), qPrintable(outcome.err));
  if (exitCode == 0)
    QVERIFY(outcome.out.startsWith("{'code': '200'"));
}

void TestOrvwsRun::timingLine() {
  const ProcessOutcome outcome =
      runOrvws({"run", "--address", QString::fromStdString(demo.baseUrl()), "--user", "demo", "--password-env",
                "DEMO_PW", "--catalogue", catalogue, "--timing", "sis_versiyon.json"},
               environment);
  QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
  // Splitting at newlines leaves an empty piece after the last one; skipping it makes the count
  // exactly the figures line and the timing line.
  const QStringList lines = outcome.err.split('\n', Qt::SkipEmptyParts);
  QCOMPARE(lines.size(), 2);
  // The tls figure is a literal 0.000 because the address is plain http. The captures are
  // therefore dns, connect, first byte, transfer and total, in that order.
  const auto match = QRegularExpression(R"(^dns (\d+\.\d{3}) s, connect (\d+\.\d{3}) s, tls 0\.000 s, first byte )"
                                        R"((\d+\.\d{3}) s, transfer (\d+\.\d{3}) s, total (\d+\.\d{3}) s$)")
                         .match(lines[1]);
  QVERIFY2(match.hasMatch(), qPrintable(lines[1]));
  // Capture 3 is the first byte and capture 5 the total. Both count from the start of the
  // exchange, so 0.012 and 0.015 would pass and the reverse would not.
  QVERIFY(match.captured(3).toDouble() <= match.captured(5).toDouble());
}

// The session id is put into the template before the notation is read, so a reading failure may
// quote a word that holds the id. The run must mask it in the message.
void TestOrvwsRun::sessionIdMaskedInANotationFailure() {
  QTemporaryDir templates;
  // mkpath makes both folder levels; QFile would not create them when opening the file.
  QVERIFY(QDir(templates.path()).mkpath("sis/sis_genel"));
  QFile file(templates.path() + "/sis/sis_genel/sis_bozuk.json");
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("{'bozuk': {'session_id': x{session_id}}}\n"); // one word with the identifier in it
  file.close();
  const ProcessOutcome outcome = runOrvws({"run", "--address", QString::fromStdString(demo.baseUrl()), "--user", "demo",
                                           "--password-env", "DEMO_PW", file.fileName()},
                                          environment);
  QCOMPARE(outcome.exitCode, 2);
  // The x in front of the asterisks shows that just the id is masked and the rest of the word
  // stays readable for whoever has to mend the template.
  QVERIFY2(outcome.err.contains("unknown word 'x********'"), qPrintable(outcome.err));
}

// A login template opens a session of its own; the run ends it too, and says so.
void TestOrvwsRun::loginTemplateSessionLoggedOut() {
  // Both are declared before the relay, whose handler refers to them, so they are destroyed after
  // it.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> exchanges; // request and reply bodies, as the relay saw them
  RawServer relay([&](const RawRequest &request) {
    const std::string answer = answerOf(demo, request);
    // The lock is taken once the demo server has answered, so it is not held during the network
    // exchange.
    std::lock_guard lock(mutex);
    exchanges.emplace_back(request.body, answer);
    return jsonReply(answer);
  });
  const ProcessOutcome outcome =
      runOrvws({"run", "--address", QString::fromStdString(relay.url("/")), "--user", "demo", "--password-env",
                "DEMO_PW", "--catalogue", catalogue, "--no-history", "login.json"},
               environment);
  QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
  QVERIFY2(outcome.err.contains("orvws run: logged out the session that login.json opened\n"), qPrintable(outcome.err));

  // Held to the end of the function, as the iterators and references below point into the list.
  std::lock_guard lock(mutex);
  std::vector<std::string> opened; // the run's own session, then the template's
  for (const auto &[request, reply] : exchanges)
    if (jsonObject(request).contains("login"))
      opened.push_back(jsonObject(reply)["msg"].toString().toStdString());
  // Has to pass before opened[1] is read: with fewer than two logins the index would be out of
  // range.
  QCOMPARE(opened.size(), std::size_t(2));
  // If both logins had given the same id, the run's own logout would satisfy the search below and
  // prove nothing about the template's session.
  QVERIFY(!opened[1].empty() && opened[1] != opened[0]);
  // The whole body is compared, including key order and spacing, so any other request that
  // mentions the id does not count as the logout.
  const auto logout = std::find_if(exchanges.begin(), exchanges.end(), [&](const auto &exchange) {
    return exchange.first == "{\"logout\": {\"session_id\": \"" + opened[1] + "\"}}";
  });
  QVERIFY(logout != exchanges.end());
  QCOMPARE(jsonObject(logout->second)["code"].toString(), QString("200"));
  // The server no longer knows the template's session.
  const std::string use = "{\"session_id\": \"" + opened[1] + "\", \"sis_versiyon\": {}}";
  // Asked of the demo server directly. Through the relay this would hang, because its handler
  // would wait for the mutex that this function still holds.
  QCOMPARE(jsonObject(postRequestGetResult(demo.baseUrl() + "sis/json", use))["code"].toString(), QString("401"));
}

// With the option, both runs succeed and the first prints its usual figures. Without it, the
// second login closes the first run's session, whose service call then gets a 401; the run ends
// with 1 and its message names the likely cause and the option that avoids it.
void TestOrvwsRun::runsOfOneUserSideBySide_data() {
  QTest::addColumn<bool>("keepOthers");
  QTest::addColumn<int>("exitCode"); // of the run whose session the other's login may end
  QTest::addColumn<QString>("expected");
  QTest::newRow("each keeps the other's session") << true << 0 << "sonuç bulundu";
  QTest::newRow("the later login ends the earlier run's session")
      << false << 1
      << "bcs_banka_listele.json: code '401' (msg: Oturum geçersiz ya da kapatılmış. Lütfen yeniden giriş "
         "yapınız.), expected '200'; another login of the same user may have ended the session (runs of the same "
         "user side by side need --keep-other-sessions)";
}

// Two runs of one user: the second logs in while the first has its session and has not yet used it.
void TestOrvwsRun::runsOfOneUserSideBySide() {
  QFETCH(bool, keepOthers);
  QFETCH(int, exitCode);
  QFETCH(QString, expected);
  // Opens the gate that the first run's service request waits at. A promise can be set once; a
  // second set_value would throw.
  std::promise<void> go;
  const std::shared_future<void> released = go.get_future().share();
  // Set by the relay's handler and read by the test while the handler is waiting, hence atomic.
  std::atomic<bool> holding{false};
  RawServer relay([&](const RawRequest &request) {
    // exchange returns the value from before, so just the first request on /bcs/json waits. The
    // login goes through untouched, which leaves the first run with an open session and a service
    // request that has not reached the demo server yet.
    if (request.target == "/bcs/json" && !holding.exchange(true))
      released.wait();
    return jsonReply(answerOf(demo, request));
  });
  // Remembers that the gate is open, since release() runs once in the test and again from the
  // guard at the end.
  bool goSet = false;
  auto release = [&] {
    if (!goSet)
      go.set_value();
    goSet = true;
  };
  // A failed check returns from the function early, and the handler would then wait for good. The
  // guard is declared after the relay, so it opens the gate before the relay is destroyed.
  const auto releaseAtEnd = qScopeGuard(release);
  const QStringList keep = keepOthers ? QStringList{"--keep-other-sessions"} : QStringList{};
  const QStringList common{"--user",   "demo", "--password-env", "DEMO_PW", "--firm",      "1",
                           "--period", "1",    "--catalogue",    catalogue, "--no-history"};
  ProcessRunner first(orvwsExecutable(), QStringList{"run", "--address", QString::fromStdString(relay.url("/"))} +
                                             common + keep + QStringList{"bcs_banka_listele.json"});
  first.setEnvironment(environment);
  QVERIFY(first.start());
  // From here on the first run is known to have logged in and to be held at its service request;
  // starting the second run earlier would leave the order to chance.
  QTRY_VERIFY_WITH_TIMEOUT(holding, 20000);
  // This run talks to the demo server without the relay, so its traffic is neither held nor mixed
  // into relay.requests().
  const ProcessOutcome second = runOrvws(QStringList{"run", "--address", QString::fromStdString(demo.baseUrl())} +
                                             common + keep + QStringList{"sis_versiyon.json"},
                                         environment);
  QVERIFY2(second.exitCode == 0, qPrintable(second.err));
  // Only now is the held request passed on, after the second login has had its effect on the first
  // session.
  release();
  const ProcessOutcome outcome = first.finish(20000);
  QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
  QVERIFY2(outcome.err.contains(expected), qPrintable(outcome.err));
  // The first request through the relay is the first run's login. Its flag is the inverse of the
  // option: keeping the others means disconnect_same_user false.
  const std::string login = relay.requests().front().body;
  QVERIFY2(login.find(keepOthers ? "\"disconnect_same_user\": false" : "\"disconnect_same_user\": true") !=
               std::string::npos,
           login.c_str());
}

// A 401 of a service says that another login of the same user may have ended the session; a refused
// login template says nothing of the kind.
void TestOrvwsRun::sessionEndedSaid_data() {
  QTest::addColumn<QByteArray>("request"); // the template
  QTest::addColumn<QByteArray>("reply");   // the whole HTTP reply to it
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<QString>("expected"); // the end of the template's line in standard error
  const QByteArray service = "{'session_id': '{session_id}', 'bcs_banka_listele': {}}";
  // The remark about another login and the advice are separate pieces, because a run that already
  // has --keep-other-sessions gets the remark without the advice.
  const QString ended = "; another login of the same user may have ended the session";
  const QString hint = " (runs of the same user side by side need --keep-other-sessions)";
  const auto reply = [](int status, const char *reason, const std::string &body) {
    return QByteArray::fromStdString(
        RawServer::reply(status, reason, body, {{"Content-Type", "application/json; charset=utf-8"}}));
  };
  const std::string code401 = R"({"code": "401", "msg": "Oturum yok"})";
  QTest::newRow("code 401") << service << reply(200, "OK", code401) << QStringList{}
                            << "code '401' (msg: Oturum yok), expected '200'" + ended + hint;
  QTest::newRow("code 401, other sessions kept")
      << service << reply(200, "OK", code401) << QStringList{"--keep-other-sessions"}
      << "code '401' (msg: Oturum yok), expected '200'" + ended;
  // Here the status line carries the 401 and the body has no code, so the remark must follow from
  // the HTTP status as well.
  QTest::newRow("HTTP 401") << service << reply(401, "Unauthorized", "{}") << QStringList{} << ended + hint;
  QTest::newRow("a login template refused")
      << QByteArray("{'login': {'username': 'u', 'password': 'p'}}") << reply(200, "OK", code401) << QStringList{}
      << "code '401' (msg: Oturum yok), expected '200'";
}

void TestOrvwsRun::sessionEndedSaid() {
  QFETCH(QByteArray, request);
  QFETCH(QByteArray, reply);
  QFETCH(QStringList, options);
  QFETCH(QString, expected);
  // The path decides first: /bcs/json gets the row's reply as it stands. Elsewhere a body with
  // "login" gets a session id and any other, such as the logout, a plain success, so a failure can
  // only come from the template's own exchange.
  RawServer server([&](const RawRequest &received) -> RawReply {
    if (received.target == "/bcs/json")
      return {reply.toStdString()};
    return jsonReply(received.body.find("\"login\"") != std::string::npos
                         ? R"({"code": "200", "msg": "oturum-1"})"
                         : R"({"code": "200", "msg": "Oturum kapatıldı."})");
  });
  QTemporaryDir templates;
  // The bcs at the start of the name sends the template to /bcs/json, whatever is inside it. That
  // is how the login template of the last row meets the row's 401 and not the success that the
  // run's own login gets.
  QFile file(templates.filePath("bcs_deneme.json"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(request);
  file.close();
  const ProcessOutcome outcome = runOrvws(QStringList{"run", "--address", QString::fromStdString(server.url("/")),
                                                      "--user", "demo", "--password-env", "DEMO_PW", "--no-history"} +
                                              options + QStringList{file.fileName()},
                                          environment);
  QCOMPARE(outcome.exitCode, 1);
  // The added newline ties the expected text to the end of its line. Without it the rows that
  // expect less would also pass if the remark or the advice followed.
  QVERIFY2(outcome.err.contains(expected + "\n"), qPrintable(outcome.err));
}

// TLS options that cannot do what was asked, and limits that cannot be read, say so before anything
// is sent.
void TestOrvwsRun::optionMisuse_data() {
  QTest::addColumn<QString>("address"); // HTTPS: an https address where nobody listens; DEMO: the demo server
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("expected");
  // A file that does not exist gives 2; the rows with options that do not fit together, or with
  // the address, give 64.
  QTest::newRow("--cacert file missing")
      << "HTTPS" << QStringList{"--cacert", "PKI/yok.pem"} << 2
      << "The authority file \"PKI/yok.pem\" (--cacert, or the setting sertifikayetkilisi) does not exist";
  QTest::newRow("--cert file missing")
      << "HTTPS" << QStringList{"--cert", "PKI/yok.pem", "--key", "PKI/client.key"} << 2
      << "The client certificate \"PKI/yok.pem\" (--cert, or the setting istemcisertifikasi) does not exist";
  QTest::newRow("--key file missing")
      << "HTTPS" << QStringList{"--cert", "PKI/client.pem", "--key", "PKI/yok.key"} << 2
      << "The client key \"PKI/yok.key\" (--key, or the setting istemcianahtari) does not exist";
  QTest::newRow("--key without --cert") << "HTTPS" << QStringList{"--key", "PKI/client.key"} << 64
                                        << "orvws run: --key needs --cert";
  QTest::newRow("--cacert with http://") << "DEMO" << QStringList{"--cacert", "PKI/ca.pem"} << 64
                                         << "orvws run: --cacert, --cert, --key and --key-pass-env apply to "
                                            "https:// addresses only";
  QTest::newRow("--cert and --key with http://")
      << "DEMO" << QStringList{"--cert", "PKI/client.pem", "--key", "PKI/client.key"} << 64
      << "apply to https:// addresses only";
  QTest::newRow("--timeout not a number") << "DEMO" << QStringList{"--timeout", "lang"} << 64
                                          << "orvws run: --timeout needs a number of seconds (0 for no limit)";
  // Written with an equals sign, so the value with its leading minus stays attached to the option.
  QTest::newRow("--timeout below zero") << "DEMO" << QStringList{"--timeout=-1"} << 64
                                        << "--timeout needs a number of seconds";
  QTest::newRow("--timeout of no limit") << "DEMO" << QStringList{"--timeout", "0"} << 0 << "";
}

void TestOrvwsRun::optionMisuse() {
  QFETCH(QString, address);
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, expected);
  // Nobody listens on port 1, so a run that tried to connect first would fail with a connection
  // error and not with the text the row expects.
  address = address == "DEMO" ? QString::fromStdString(demo.baseUrl()) : "https://127.0.0.1:1/";
  arguments.replaceInStrings("PKI/", pki.path("") + "/");
  // The messages quote the path as it was passed, so the expected text needs the same replacement
  // as the arguments.
  expected.replace("PKI/", pki.path("") + "/");
  const ProcessOutcome outcome = runOrvws(QStringList{"run", "--address", address, "--user", "demo", "--password-env",
                                                      "DEMO_PW", "--catalogue", catalogue} +
                                              arguments + QStringList{"sis_versiyon.json"},
                                          environment);
  QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
  QVERIFY2(outcome.err.contains(expected), qPrintable(outcome.err));
}

// The tests need an event loop but no windows, so a QCoreApplication is enough and no display is
// required.
QTEST_GUILESS_MAIN(TestOrvwsRun)
#include "test_orvws_run.moc"
