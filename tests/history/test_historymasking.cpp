// What a run leaves of its secrets in the history: passwords, session ids in any JSON spelling, and
// the user information of addresses.
#include "history/historystore.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

namespace {

RunFacts facts(const std::string &request, const std::string &reply, const std::string &sessionId = {}) {
  return RunFacts{"s.json", "http://127.0.0.1/sis/json", request, sessionId, 200, reply, 0.1, std::nullopt};
}

bool isJson(const std::string &text) {
  QJsonParseError error;
  QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  return error.error == QJsonParseError::NoError;
}

// The text with its JSON strings decoded (written again by Qt, which escapes no "/" nor letters).
QByteArray decoded(const std::string &json) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(json)).toJson(QJsonDocument::Compact);
}

} // namespace

class TestHistoryMasking : public QObject {
  Q_OBJECT

private slots:
  void passwordMembers_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("secret");
    const char *names[] = {"password", "PASSWORD", "Password", "parola", "PAROLA", "Parola", "sifre",
                           "SIFRE",    "şifre",    "Şifre",    "ŞİFRE",  "SİFRE",  "Sifre",  "pass\\u0077ord"};
    // The same member at the top, in the login body, and deep in a list of objects.
    const char *shapes[][2] = {{"top", "{\"%1\": \"%2\"}"},
                               {"login", "{\"login\": {\"username\": \"demo\", \"%1\": \"%2\", \"lang\": \"tr\"}}"},
                               {"deep", "{\"a\": [1, {\"b\": {\"c\": [{\"%1\":\"%2\"}]}}]}"}};
    for (const char *name : names)
      for (const auto &shape : shapes)
        QTest::newRow(qPrintable(QString::fromUtf8(name) + " " + shape[0]))
            << QString::fromUtf8(shape[1]).arg(QString::fromUtf8(name), "Gizli-Sır_42") << "Gizli-Sır_42";
    QTest::newRow("escaped value") << R"({"login": {"password": "Gizli\u002dS\u0131r_42"}})"
                                   << "Gizli\\u002dS";
    QTest::newRow("number") << R"({"login": {"parola": 123456789, "lang": "tr"}})"
                            << "123456789";
    QTest::newRow("spaces around the colon") << "{\"login\": {\"sifre\"  :\n \"Gizli-Sır_42\"}}"
                                             << "Gizli-Sır_42";
  }
  void passwordMembers() {
    QFETCH(QString, request);
    QFETCH(QString, secret);
    const RunRecord run = makeRunRecord(facts(request.toStdString(), "{\"code\": \"200\", \"msg\": \"\"}"));
    const QByteArray stored = QByteArray::fromStdString(run.request);
    QVERIFY2(!stored.contains(secret.toUtf8()), stored.constData());
    QVERIFY2(stored.contains("\"********\""), stored.constData());
    QVERIFY2(isJson(run.request), stored.constData());
  }

  // Members that only look like a password member keep their values; so do values that are no
  // secret at all.
  void otherMembersStay() {
    const std::string request = R"({"username": "password", "passwords": "a", "password_hint": "b", )"
                                R"("sifreler": "c", "password": true, "parola": null, "sifre": {"x": 1}})";
    QCOMPARE(makeRunRecord(facts(request, "")).request, request);
  }

  void sessionIds_data() {
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<QString>("written"); // as it stands inside a JSON string
    QTest::newRow("plain") << "S/ESSION-1"
                           << "S/ESSION-1";
    QTest::newRow("escaped slash") << "S/ESSION-1"
                                   << "S\\/ESSION-1";
    QTest::newRow("escaped letter") << "S/ESSION-1"
                                    << "\\u0053/ESSION-1";
    QTest::newRow("every escape") << "S/ESSION-1"
                                  << "\\u0053\\/\\u0045\\u0053\\u0053ION\\u002d1";
    QTest::newRow("upper-case hex") << "şifreli-Ö1"
                                    << "\\u015Fifreli-\\u00D61";
    QTest::newRow("surrogate pair") << "😀-S1"
                                    << "\\ud83d\\ude00-S1";
    QTest::newRow("quote inside") << "S\"1"
                                  << "S\\\"1";
    QTest::newRow("digits only") << "48151623"
                                 << "48151623";
  }
  // The run's own session id, wherever it stands: in the request, the reply and the failure.
  void sessionIds() {
    QFETCH(QString, sessionId);
    QFETCH(QString, written);
    const std::string id = sessionId.toStdString(), form = written.toStdString();
    RunFacts run =
        facts("{\"istek\": {\"session_id\": \"" + form + "\", \"n\": 1}}",
              "{\"code\": \"200\", \"msg\": \"\", \"result\": {\"echo\": \"before " + form + " after\"}}", id);
    run.failure = "HTTP 500: {\"session_id\": \"" + form + "\"}";
    // The reply given as bytes of the run's own, and shared from the window's reply.
    RunFacts sharing = run;
    sharing.sharedReplyBytes = std::make_shared<const std::string>(std::move(sharing.replyBytes));
    for (const RunFacts *given : {&run, &sharing}) {
      const RunRecord record = makeRunRecord(*given);
      const std::string reply(record.replyBytes());
      for (const std::string *json : {&record.request, &reply}) {
        QVERIFY2(isJson(*json), json->c_str());
        QVERIFY2(!decoded(*json).contains(QByteArray::fromStdString(id)), json->c_str());
        QVERIFY2(json->find(form) == std::string::npos, json->c_str());
        QVERIFY2(json->find("********") != std::string::npos, json->c_str());
      }
      QVERIFY(decoded(reply).contains("before ******** after"));
      QVERIFY(record.failure);
      QVERIFY2(record.failure->find(form) == std::string::npos && record.failure->find(id) == std::string::npos,
               record.failure->c_str());
    }
  }

  // A shared reply that holds no session id is recorded as it is, not copied.
  void sharedReplyWithoutSecretsStaysShared() {
    RunFacts run = facts("{}", "", "S/ESSION-1");
    run.sharedReplyBytes = std::make_shared<const std::string>(R"({"code": "200", "msg": "", "result": [1, 2]})");
    const RunRecord record = makeRunRecord(run);
    QCOMPARE(record.sharedReply, run.sharedReplyBytes);
    QVERIFY(record.reply.empty());
    QCOMPARE(record.code, std::optional<std::string>("200"));
  }

  // A bare token that is the session id (a template that leaves "{session_id}" unquoted) becomes a
  // masked string: the body stays JSON.
  void bareSessionIdStaysJson() {
    const RunRecord record = makeRunRecord(facts(R"({"session_id": 48151623, "n": [48151623, 2]})", "", "48151623"));
    QCOMPARE(record.request, std::string(R"({"session_id": "********", "n": ["********", 2]})"));
  }

  void givenSessionIds_data() {
    QTest::addColumn<QString>("msg"); // as the reply writes it
    QTest::addColumn<QString>("sessionId");
    QTest::newRow("plain") << "YENI-OTURUM/7"
                           << "YENI-OTURUM/7";
    QTest::newRow("escaped slash") << "YENI-OTURUM\\/7"
                                   << "YENI-OTURUM/7";
    QTest::newRow("escaped letters") << "\\u0059ENI-OTURUM\\/7"
                                     << "YENI-OTURUM/7";
  }
  // A login template's reply gives a new session: it is masked like the run's own, in the reply and
  // wherever else it turns up; the password of the login body goes as well.
  void givenSessionIds() {
    QFETCH(QString, msg);
    QFETCH(QString, sessionId);
    const std::string id = sessionId.toStdString();
    RunFacts run =
        facts(R"({"login": {"username": "demo", "password": "Gizli-42", "lang": "tr"}})",
              "{\"code\": \"200\", \"msg\": \"" + msg.toStdString() + "\", \"echo\": \"" + id + "\"}", "BATCH-SESSION");
    run.failure = "code '200' (msg: " + id + "), expected '201'";
    const RunRecord record = makeRunRecord(run);
    QVERIFY2(isJson(record.reply), record.reply.c_str());
    QVERIFY2(!decoded(record.reply).contains(QByteArray::fromStdString(id)), record.reply.c_str());
    QVERIFY2(record.reply.find(msg.toStdString()) == std::string::npos, record.reply.c_str());
    QCOMPARE(record.failure.value_or(""), std::string("code '200' (msg: ********), expected '201'"));
    QVERIFY2(record.request.find("Gizli-42") == std::string::npos, record.request.c_str());
    QCOMPARE(record.code, std::optional<std::string>("200"));
  }

  // Only the "msg" of a successful reply to a login body is a session id.
  void noSessionGivenOtherwise_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("reply");
    QTest::newRow("not a login body") << R"({"istek": {"login": 1}})"
                                      << R"({"code": "200", "msg": "tamam"})";
    QTest::newRow("login refused") << R"({"login": {}})"
                                   << R"({"code": "401", "msg": "tamam"})";
    QTest::newRow("code as a number") << R"({"login": {}})"
                                      << R"({"code": 200, "msg": "tamam"})";
  }
  void noSessionGivenOtherwise() {
    QFETCH(QString, request);
    QFETCH(QString, reply);
    QCOMPARE(makeRunRecord(facts(request.toStdString(), reply.toStdString())).reply, reply.toStdString());
  }

  void addresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("stored");
    QTest::newRow("user and password") << "http://user:secret@erp.example/sis/json"
                                       << "http://erp.example/sis/json";
    QTest::newRow("user only") << "https://user@erp.example:8443/sis/json"
                               << "https://erp.example:8443/sis/json";
    QTest::newRow("encoded characters") << "http://a%40b:p%3Aw%40rd@10.0.0.1/x/json"
                                        << "http://10.0.0.1/x/json";
    QTest::newRow("at sign in the password") << "http://user:p@ss@host/x/json"
                                             << "http://host/x/json";
    QTest::newRow("upper-case scheme, no path") << "HTTP://u:p@host"
                                                << "HTTP://host";
    QTest::newRow("at sign in the query") << "http://u:p@host?to=a@b"
                                          << "http://host?to=a@b";
    QTest::newRow("at sign in the path only") << "http://host/a@b/json"
                                              << "http://host/a@b/json";
    QTest::newRow("IPv6 host") << "http://u:p@[::1]:8080/x/json"
                               << "http://[::1]:8080/x/json";
    QTest::newRow("plain") << "http://127.0.0.1:8420/sis/json"
                           << "http://127.0.0.1:8420/sis/json";
  }
  void addresses() {
    QFETCH(QString, address);
    QFETCH(QString, stored);
    RunFacts run = facts("{}", "");
    run.endpoint = address.toStdString();
    const RunRecord record = makeRunRecord(run);
    QCOMPARE(QString::fromStdString(record.endpoint), stored);

    QTemporaryDir dir;
    HistoryStore store(std::filesystem::path(dir.path().toStdString()) / "history.sqlite");
    QCOMPARE(QString::fromStdString(store.load(store.record(record))->endpoint), stored);
  }
};

QTEST_APPLESS_MAIN(TestHistoryMasking)
#include "test_historymasking.moc"
