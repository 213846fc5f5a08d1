// Session bodies, reply interpretation and the run's text helpers, without a server.
#include "common/failure.h"
#include "values/jsonwriter.h"
#include "values/replyreader.h"
#include "wsclient/authorisedfirms.h"
#include "wsclient/requestrun.h"
#include "wsclient/session.h"

#include <QtTest>

// Checks the functions that build login and logout bodies, interpret replies and prepare a request
// text, each called directly with literal input. Most slots come in pairs: Qt Test runs the _data
// slot first to fill a table, then the slot of the same name once per row. Reply text passes
// through readJsonReply before it reaches the function under test, and bodies pass through
// writeJson and are compared as text, so member order, spacing and escaping all count. Wrong input
// shows up as a thrown WsFailure, except in prepareRequest, which hands the failure back inside
// its result. The slots share no state and can run alone or in any order.
class TestSessionCore : public QObject {
  Q_OBJECT
private slots:
  void loginBody();
  void logoutBody();
  void loginReply_data();
  void loginReply();
  void openedSession_data();
  void openedSession();
  void logoutReply_data();
  void logoutReply();
  void escapedBytes_data();
  void escapedBytes();
  void placeholders();
  void masking();
  void sessionIdNeverInANotationFailure_data();
  void sessionIdNeverInANotationFailure();
  void preparedRequest_data();
  void preparedRequest();
  void statistics_data();
  void statistics();
  void resultCount_data();
  void resultCount();
  void firmsAndPeriods_data();
  void firmsAndPeriods();
};

void TestSessionCore::loginBody() {
  QCOMPARE(
      QString::fromStdString(writeJson(buildLoginBody({"demo", "gizli\"ş", "tr", ""}))),
      QStringLiteral(R"({"login": {"username": "demo", "password": "gizli\"\u015f", "disconnect_same_user": true, )"
                     R"("lang": "tr"}})"));
  // A fourth value adds params inside login, after lang; en shows that lang is taken from the
  // input and is not fixed.
  QCOMPARE(QString::fromStdString(writeJson(buildLoginBody({"u", "p", "en", "K1"}))),
           QStringLiteral(R"({"login": {"username": "u", "password": "p", "disconnect_same_user": true, )"
                          R"("lang": "en", "params": {"apikey": "K1"}}})"));
  // Runs of one user side by side keep each other's sessions.
  QCOMPARE(QString::fromStdString(writeJson(buildLoginBody({"u", "p", "tr", "", false}))),
           QStringLiteral(R"({"login": {"username": "u", "password": "p", "disconnect_same_user": false, )"
                          R"("lang": "tr"}})"));
}

void TestSessionCore::logoutBody() {
  // Without an id the member stays and carries null; it is not dropped from the body.
  QCOMPARE(QString::fromStdString(writeJson(buildLogoutBody(std::string("abc")))),
           QStringLiteral(R"({"logout": {"session_id": "abc"}})"));
  QCOMPARE(QString::fromStdString(writeJson(buildLogoutBody(std::nullopt))),
           QStringLiteral(R"({"logout": {"session_id": null}})"));
}

// A reply has three outcomes: an id, an empty text for a refusal, and a WsFailure for a reply of
// the wrong shape.
void TestSessionCore::loginReply_data() {
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<QString>("result"); // "FAIL" for a failure
  QTest::newRow("success") << QByteArray(R"({"code": "200", "msg": "S1"})") << "S1";
  // The code is matched as the text "200". The number 200 counts as a refusal and must not throw.
  QTest::newRow("code 200 as number") << QByteArray(R"({"code": 200, "msg": "S1"})") << "";
  QTest::newRow("empty msg") << QByteArray(R"({"code": "200", "msg": ""})") << "";
  QTest::newRow("other code") << QByteArray(R"({"code": "401", "msg": "Hatalı"})") << "";
  // null, {} and 0 count as refusals although they have no code either. The check for an empty
  // reply therefore has to come before the members are looked up, or {} would fail like the row
  // "no code".
  QTest::newRow("null") << QByteArray("null") << "";
  QTest::newRow("empty object") << QByteArray("{}") << "";
  QTest::newRow("zero") << QByteArray("0") << "";
  QTest::newRow("list") << QByteArray("[1]") << "FAIL";
  QTest::newRow("no code") << QByteArray(R"({"msg": "x"})") << "FAIL";
  QTest::newRow("no msg") << QByteArray(R"({"code": "200"})") << "FAIL";
}

void TestSessionCore::loginReply() {
  QFETCH(QByteArray, reply);
  QFETCH(QString, result);
  // A row that expects FAIL but does not throw still fails, because the returned id is compared
  // with the word FAIL. A throw in any other row is reported with the failure's own text.
  try {
    const std::string id = interpretLoginReply(readJsonReply(reply.toStdString()));
    QCOMPARE(QString::fromStdString(id), result);
  } catch (const WsFailure &failure) {
    QVERIFY2(result == "FAIL", failure.what());
  }
}

// An id is expected only when the request holds a login object and the reply accepts it;
// everything else gives an empty text.
void TestSessionCore::openedSession_data() {
  QTest::addColumn<QByteArray>("request");
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<QString>("opened");
  const QByteArray login = R"({"login": {"username": "u", "password": "p"}})";
  QTest::newRow("a login that succeeds") << login << QByteArray(R"({"code": "200", "msg": "S2"})") << "S2";
  QTest::newRow("a login refused") << login << QByteArray(R"({"code": "401", "msg": "Hatalı"})") << "";
  // interpretLoginReply throws for this same reply. Here it must give an empty text, and since
  // openedSession catches nothing, a throw would fail the row.
  QTest::newRow("a login reply without msg") << login << QByteArray(R"({"code": "200"})") << "";
  QTest::newRow("a login reply that is a list") << login << QByteArray("[1]") << "";
  // The reply alone looks like a successful login. Only the request, which has no login member,
  // keeps "Tamam" from being taken for a session id.
  QTest::newRow("a service whose msg is text") << QByteArray(R"({"session_id": "S1", "sis_versiyon": {}})")
                                               << QByteArray(R"({"code": "200", "msg": "Tamam"})") << "";
  // A login member that is a text does not make the request a login, even with a reply that would
  // otherwise yield S2.
  QTest::newRow("login that is no object")
      << QByteArray(R"({"login": "u"})") << QByteArray(R"({"code": "200", "msg": "S2"})") << "";
}

void TestSessionCore::openedSession() {
  QFETCH(QByteArray, request);
  QFETCH(QByteArray, reply);
  QFETCH(QString, opened);
  QCOMPARE(
      QString::fromStdString(openedSessionId(readJsonReply(request.toStdString()), readJsonReply(reply.toStdString()))),
      opened);
}

void TestSessionCore::logoutReply_data() {
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<int>("outcome"); // 1 success, 0 nothing, -1 failure
  QTest::newRow("success") << QByteArray(R"({"code": "200"})") << 1;
  QTest::newRow("refused") << QByteArray(R"({"code": "500"})") << 0;
  // The reply is a JSON text with nothing in it, two quote characters, and counts as not logged
  // out. The non-empty text in the next row is a failure instead.
  QTest::newRow("empty") << QByteArray("\"\"") << 0;
  QTest::newRow("text") << QByteArray("\"x\"") << -1;
  QTest::newRow("no code") << QByteArray(R"({"msg": "x"})") << -1;
}

void TestSessionCore::logoutReply() {
  QFETCH(QByteArray, reply);
  QFETCH(int, outcome);
  try {
    // The bool maps to 1 or 0, so a row with -1 can pass only through the catch, and a throw
    // passes only in a row with -1.
    QCOMPARE(logoutSucceeded(readJsonReply(reply.toStdString())) ? 1 : 0, outcome);
  } catch (const WsFailure &) {
    QCOMPARE(outcome, -1);
  }
}

// The expected form is that of a Python bytes literal: printable ASCII stays, tab, newline and
// return have short escapes, and other bytes become \x with two lowercase hex digits.
void TestSessionCore::escapedBytes_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("escaped");
  QTest::newRow("plain") << QByteArray(R"({"code": "200"})") << R"(b'{"code": "200"}')";
  QTest::newRow("controls and backslash") << QByteArray("a\\b\t\n\r\x01\x7f") << R"(b'a\\b\t\n\r\x01\x7f')";
  // The escaping works byte by byte, not by character: the one letter ş is two bytes in UTF-8 and
  // gives two escapes.
  QTest::newRow("utf-8 bytes") << QByteArray("\xc5\x9f") << R"(b'\xc5\x9f')";
  // An apostrophe switches the delimiter to double quotes and then needs no escape. When both
  // kinds of quote occur, as in the next row, the delimiter stays an apostrophe and the inner one
  // is escaped.
  QTest::newRow("apostrophe only") << QByteArray("it's") << R"(b"it's")";
  QTest::newRow("both quotes") << QByteArray("it's \"x\"") << R"(b'it\'s "x"')";
  QTest::newRow("empty") << QByteArray() << "b''";
}

void TestSessionCore::escapedBytes() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, escaped);
  QCOMPARE(QString::fromStdString(escapedByteString(bytes.toStdString())), escaped);
}

void TestSessionCore::placeholders() {
  // Only the placeholders are replaced; the outer JSON braces stay. Values go in as bare text, so
  // SID has its quotes from the template while 3 and 7 become numbers. The words nullable and true
  // must pass unchanged.
  const std::string filled = fillPlaceholders(
      R"({"s": "{session_id}", "f": {firma_kodu}, "d": {donem_kodu}, "n": "nullable", "t": true})", "SID", "3", "7");
  QCOMPARE(QString::fromStdString(filled),
           QStringLiteral(R"({"s": "SID", "f": 3, "d": 7, "n": "nullable", "t": true})"));
}

void TestSessionCore::masking() {
  // The id is masked wherever it occurs, also under a member with another name.
  QCOMPARE(QString::fromStdString(maskSessionId(R"({"session_id": "abc123", "x": "abc123"})", "abc123")),
           QStringLiteral(R"({"session_id": "********", "x": "********"})"));
  QCOMPARE(QString::fromStdString(maskSessionId(R"({"session_id": "\u015fX"})", "şX")),
           QStringLiteral(R"({"session_id": "********"})"));
}

// Both templates put the id where the notation cannot read it. The second one becomes
// {Sess1onS3cret 1} once filled, so the unreadable piece a message would quote is the session id
// itself.
void TestSessionCore::sessionIdNeverInANotationFailure_data() {
  QTest::addColumn<QString>("templateText");
  QTest::addColumn<QString>("expected");
  QTest::newRow("placeholder outside quotes") << "{'login': {'session_id': {session_id}}}"
                                              << "'********'";
  QTest::newRow("placeholder as a key") << "{{session_id} 1}"
                                        << "'********'";
}

void TestSessionCore::sessionIdNeverInANotationFailure() {
  QFETCH(QString, templateText);
  QFETCH(QString, expected);
  const std::string sessionId = "Sess1onS3cret";
  const std::string text = fillPlaceholders(templateText.toStdString(), sessionId, "1", "2");
  try {
    // The id is passed beside the text so that it can be hidden in a failure. Reading without a
    // throw is an error here, hence the QFAIL.
    readFilledRequest(text, sessionId);
    QFAIL("the text was read");
  } catch (const WsFailure &failure) {
    // A failure carries two texts and both have to hide the id. The second check makes sure the
    // message still quotes the place that failed, with the mask in it, and does not merely leave
    // it out.
    for (const QString &shown : {QString::fromUtf8(failure.what()), QString::fromStdString(failure.userText())}) {
      QVERIFY2(!shown.contains("Sess1onS3cret"), qPrintable(shown));
      QVERIFY2(shown.contains(expected), qPrintable(shown));
    }
  }
}

// Each row gives the step that fails and both forms of the body: the one with real values and the
// one with secrets masked.
void TestSessionCore::preparedRequest_data() {
  QTest::addColumn<QString>("templateText");
  QTest::addColumn<int>("failed"); // PreparedRequest::Failed
  QTest::addColumn<QString>("body");
  QTest::addColumn<QString>("maskedBody");
  const int nothing = int(PreparedRequest::Failed::Nothing);
  // The template uses single quotes and True, the body double quotes and true: the text is read
  // into values and written anew as JSON, not just filled in.
  QTest::newRow("placeholders filled, the session masked")
      << "{'session_id': '{session_id}', 'firma_kodu': {firma_kodu}, 'donem_kodu': {donem_kodu}, 'ok': True}" << nothing
      << R"({"session_id": "Sess1onS3cret", "firma_kodu": 3, "donem_kodu": 7, "ok": true})"
      << R"({"session_id": "********", "firma_kodu": 3, "donem_kodu": 7, "ok": true})";
  // The value of sifre is masked although it has nothing to do with the session id. The body
  // itself keeps gizli1, since masking must not change what is sent.
  QTest::newRow("a password masked") << "{'login': {'kullanici': 'demo', 'sifre': 'gizli1', 'lang': 'tr'}}" << nothing
                                     << R"({"login": {"kullanici": "demo", "sifre": "gizli1", "lang": "tr"}})"
                                     << R"({"login": {"kullanici": "demo", "sifre": "********", "lang": "tr"}})";
  // Without quotes the filled id is no value of the notation, so the reading step fails and both
  // bodies stay empty.
  QTest::newRow("the notation does not read")
      << "{'session_id': {session_id}}" << int(PreparedRequest::Failed::Reading) << ""
      << "";
  // The bytes value reads well but has no JSON form, so this template gets past reading and fails
  // at writing.
  QTest::newRow("no JSON for bytes") << "{'belge': b'PDF'}" << int(PreparedRequest::Failed::Writing) << ""
                                     << "";
}

void TestSessionCore::preparedRequest() {
  QFETCH(QString, templateText);
  QFETCH(int, failed);
  QFETCH(QString, body);
  QFETCH(QString, maskedBody);
  // The endpoint takes just the first part of the relative path:
  // scf/scf_cari/scf_carikart_listele.json gives scf/json behind the address.
  const PreparedRequest prepared =
      prepareRequest(templateText.toStdString(), {.address = "http://127.0.0.1:8420/ws/",
                                                  .relativePath = "scf/scf_cari/scf_carikart_listele.json",
                                                  .sessionId = "Sess1onS3cret",
                                                  .firmCode = "3",
                                                  .periodCode = "7"});
  // The window shows the address also when the template fails.
  QCOMPARE(QString::fromStdString(prepared.endpoint), QStringLiteral("http://127.0.0.1:8420/ws/scf/json"));
  QCOMPARE(int(prepared.failed), failed);
  QCOMPARE(QString::fromStdString(prepared.body), body);
  QCOMPARE(QString::fromStdString(prepared.maskedBody), maskedBody);
  // A failure is present exactly when a step failed, so callers may test either one.
  QCOMPARE(prepared.failure.has_value(), failed != int(PreparedRequest::Failed::Nothing));
  if (prepared.failure) {
    QVERIFY(!prepared.failure->userText().empty());
    for (const std::string &shown : {std::string(prepared.failure->what()), prepared.failure->userText()})
      QVERIFY2(shown.find("Sess1onS3cret") == std::string::npos, shown.c_str());
  }
}

// Seconds are shown with four decimals and bytes as kilobytes of 1024 with two: 12800 / 1024 is
// 12.50.
void TestSessionCore::statistics_data() {
  QTest::addColumn<int>("count"); // -1: none
  QTest::addColumn<double>("seconds");
  QTest::addColumn<int>("bytes");
  QTest::addColumn<QString>("line");
  QTest::newRow("listing") << 25 << 0.34126 << 12800 << "25 sonuç bulundu. 0.3413 saniye sürdü. 12.50 Kilobyte.";
  QTest::newRow("not a listing") << -1 << 0.34126 << 12800 << "0.3413 saniye sürdü. 12.50 Kilobyte.";
  // Both numbers round up: 1.99999 to 2.0000, and 1023 / 1024, about 0.999, to 1.00. A count of 0
  // is still written, while a missing count drops the whole first sentence.
  QTest::newRow("rounding") << 0 << 1.99999 << 1023 << "0 sonuç bulundu. 2.0000 saniye sürdü. 1.00 Kilobyte.";
}

void TestSessionCore::statistics() {
  QFETCH(int, count);
  QFETCH(double, seconds);
  QFETCH(int, bytes);
  QFETCH(QString, line);
  // The table column is an int and cannot be empty, so -1 stands for no count and is sorted out
  // before the cast to the unsigned size_t.
  const std::optional<size_t> n = count < 0 ? std::nullopt : std::optional<size_t>(size_t(count));
  QCOMPARE(QString::fromStdString(statisticsLine(n, seconds, size_t(bytes))), line);
}

void TestSessionCore::resultCount_data() {
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<int>("count"); // -1: none
  QTest::newRow("list") << QByteArray(R"({"code": "200", "result": [1, 2, 3]})") << 3;
  QTest::newRow("object") << QByteArray(R"({"result": {"a": 1, "b": 2}})") << 2;
  // Three letters take six bytes in UTF-8; the count is by code point and gives 3.
  QTest::newRow("text in code points") << QByteArray(R"({"result": "şğü"})") << 3;
  // An empty list gives no count at all, not 0, just like a number, a bool or a missing result.
  QTest::newRow("empty list") << QByteArray(R"({"result": []})") << -1;
  QTest::newRow("number") << QByteArray(R"({"result": 5})") << -1;
  QTest::newRow("true") << QByteArray(R"({"result": true})") << -1;
  QTest::newRow("missing") << QByteArray(R"({"code": "200"})") << -1;
  QTest::newRow("not an object") << QByteArray(R"([1, 2])") << -1;
}

void TestSessionCore::resultCount() {
  QFETCH(QByteArray, reply);
  QFETCH(int, count);
  const auto n = listingResultCount(readJsonReply(reply.toStdString()));
  // An actual 0 would stay 0 here and so fail the row "empty list", which expects -1.
  QCOMPARE(n ? int(*n) : -1, count);
}

void TestSessionCore::firmsAndPeriods_data() {
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<QString>("firms"); // "code name: period (name start end), ..." a line a firm
  // Number codes turn into texts and subeler is ignored. The second firm's period has no dates,
  // and its empty start and end leave the two spaces before the bracket.
  QTest::newRow("demo server's shape")
      << QByteArray(
             R"({"code": "200", "msg": "", "result": [)"
             R"({"firma_kodu": 1, "firma_adi": "Demo A.Ş.", "donemler": [)"
             R"({"donem_kodu": 1, "gorunen_kod": "2024", "baslangic_tarihi": "2024-01-01", "bitis_tarihi": "2024-12-31"},)"
             R"({"donem_kodu": 2, "gorunen_kod": "2025", "baslangic_tarihi": "2025-01-01", "bitis_tarihi": "2025-12-31"}],)"
             R"("subeler": [{"sube_kodu": 0}]},)"
             R"({"firma_kodu": 2, "firma_adi": "Örnek Ltd.", "donemler": [{"donem_kodu": 1, "gorunen_kod": "2025"}]}]})")
      << QStringLiteral("1 Demo A.Ş.: 1 (2024 2024-01-01 2024-12-31), 2 (2025 2025-01-01 2025-12-31)\n"
                        "2 Örnek Ltd.: 1 (2025  )");
  // A code given as text keeps its leading zero. The missing firm name leaves the space before the
  // colon.
  QTest::newRow("codes as texts, a period named by donem_adi")
      << QByteArray(R"({"result": [{"firma_kodu": "01", "donemler": [{"donem_kodu": "7", "donem_adi": "Yedi"}]}]})")
      << QStringLiteral("01 : 7 (Yedi  )");
  // The entries without a usable code go: kodsuz, the 5 and the firm whose code is a list. Firm 3
  // loses its period without a code and the null but keeps period 4 with empty fields. Firm 9
  // stays, without periods, because its donemler is a text.
  QTest::newRow("members missing or of another kind are left out")
      << QByteArray(R"({"result": [{"firma_adi": "kodsuz"}, 5, {"firma_kodu": 3, "donemler": [{"gorunen_kod": "x"}, )"
                    R"(null, {"donem_kodu": 4}]}, {"firma_kodu": 9, "donemler": "yok"}, {"firma_kodu": [1]}]})")
      << QStringLiteral("3 : 4 (  )\n9 :");
  QTest::newRow("a single firm as an object")
      << QByteArray(R"({"result": {"firma_kodu": 5, "firma_adi": "Tek"}})") << QStringLiteral("5 Tek:");
  QTest::newRow("an empty list") << QByteArray(R"({"result": []})") << QString();
  QTest::newRow("no result") << QByteArray(R"({"code": "401", "msg": "Oturum yok"})") << QString();
  QTest::newRow("result a text") << QByteArray(R"({"result": "firma yok"})") << QString();
  // Firms are read from the result member of an object only, so a bare list gives none, and no
  // failure either.
  QTest::newRow("a list, not an envelope") << QByteArray(R"([{"firma_kodu": 1}])") << QString();
}

void TestSessionCore::firmsAndPeriods() {
  QFETCH(QByteArray, reply);
  QFETCH(QString, firms);
  QStringList lines;
  for (const AuthorisedFirm &firm : authorisedFirms(readJsonReply(reply.toStdString()))) {
    QString line = QString::fromStdString(firm.code + " " + firm.name + ":");
    QStringList periods;
    for (const AuthorisedPeriod &p : firm.periods)
      periods << QString::fromStdString(p.code + " (" + p.name + " " + p.start + " " + p.end + ")");
    // A firm without periods ends at its colon, with no space after it, as in "9 :".
    if (!periods.isEmpty())
      line += " " + periods.join(", ");
    lines << line;
  }
  QCOMPARE(lines.join('\n'), firms);
}
// These tests need no window, so the program runs without a GUI application. The moc file is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSessionCore)
#include "test_session_core.moc"
