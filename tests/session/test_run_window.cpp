// The request run in the window, against the demo server and a raw responder: the warnings before it,
// the request sent, the reply and its figures, failures and replies that are not JSON.
#include "app/feedback/dialogs.h"
#include "app/wstest.h"
#include "tests/session/sessionwindowfixture.h"
#include "tests/support/core/demoserverprocess.h"

#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include <cstdio>

#include <unistd.h>

namespace {
// The capture is the number of records, which runEndToEnd reads. This form belongs to replies
// whose result is a listing.
const QRegularExpression
    listingStatistics(QStringLiteral(R"(^(\d+) sonuç bulundu\. \d+\.\d{4} saniye sürdü\. \d+\.\d{2} Kilobyte\.$)"));
// Anchored at the start, so a line that begins with a record count does not match: "5 sonuç
// bulundu. ..." fails at the first word.
const QRegularExpression plainStatistics(QStringLiteral(R"(^\d+\.\d{4} saniye sürdü\. \d+\.\d{2} Kilobyte\.$)"));
} // namespace

// Each test makes a window, fills its fields, clicks its buttons and reads the texts it then
// shows. The fixture is new for every test function and data row, while the demo server is shared.
// Tests that need a fixed or faulty reply use a RawServer instead, declared before the window so
// that it outlives it.
class TestRunWindow : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void runWarnings();
  void runNotationFailure();
  void runEndToEnd();
  void runKeepsWordsInsideStrings();
  void runListingWithNumberResult();
  void runTransportFailure();
  void nonJsonReplies_data();
  void nonJsonReplies();
  void staleFiguresAndTextsGo();
  void failureTextsWrapRepliesDoNot();
  void consoleLineHidesSecrets();

private:
  // Callers click btn_Calistir right away, so the window has to come back with a session and a
  // service already selected.
  std::unique_ptr<WindowUnderTest> loggedInOn(const RawServer &server) { return windowLoggedInOn(*fixture, server); }

  std::unique_ptr<WindowFixture> fixture;
  DemoServerProcess demo;
};

void TestRunWindow::initTestCase() { QVERIFY2(demo.start(), qPrintable(demo.errorText())); }

// Runs before each test function and each data row, so changes to the catalogue or the settings of
// one test do not reach the next.
void TestRunWindow::init() {
  fixture = std::make_unique<WindowFixture>();
  fixture->copyShippedCatalogue();
}

// The windows are locals of the test functions and are gone by now, so none is left holding on to
// the fixture.
void TestRunWindow::cleanup() { fixture.reset(); }

// Three clicks for three refusals: nothing selected, a module selected where a service is needed,
// and a service selected without a login. The first two get the same title.
void TestRunWindow::runWarnings() {
  auto w = fixture->makeWindow();
  // Old texts are put in first, so that the checks at the end can tell a field that was cleared
  // from one that was left alone.
  w->lbl_ResponseBilgi->setText("önceki");
  w->txt_WsAdres->setText("önceki adres");
  w->btn_Calistir->click();
  select(*w, "scf");
  w->btn_Calistir->click();
  select(*w, "scf_carikart_listele.json");
  w->btn_Calistir->click();
  const auto &shown = Dialogs::shown();
  // Guards the indexes below, and shows that each click raised exactly one box.
  QCOMPARE(shown.size(), size_t(3));
  QCOMPARE(shown[0].title, QStringLiteral("Seçim Yapınız"));
  QCOMPARE(shown[0].text, QStringLiteral("Lütfen servis seçimi yapınız"));
  QCOMPARE(shown[1].title, QStringLiteral("Seçim Yapınız"));
  QCOMPARE(shown[2].title, QStringLiteral("Kullanıcı Girişi"));
  QCOMPARE(shown[2].text, QStringLiteral("Lütfen kullanıcı girişi yapınız"));
  QCOMPARE(w->lbl_ResponseBilgi->text(), QString()); // the figures of a run before are not this one's
  QCOMPARE(w->txt_WsAdres->text(), QStringLiteral("önceki adres"));
}

void TestRunWindow::runNotationFailure() {
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
  // The session comes straight from the demo server, which spares the test the login form.
  w->setSessionId(QString::fromStdString(demo.login()));
  select(*w, "scf_carikart_listele.json");
  w->txe_Input->setPlainText("{'a': 1,\n 'b': }");
  w->lbl_ResponseBilgi->setText("önceki");
  w->btn_Calistir->click();
  QCOMPARE(w->txe_Response->toPlainText(), QStringLiteral("İstek metni okunamadı, satır 2: beklenmeyen '}'."));
  QCOMPARE(w->lbl_ResponseBilgi->text(), QString());
  // The address is shown although nothing was sent: it is set before the text is read, unlike in
  // runWarnings, where the run stops earlier and leaves the field alone.
  QCOMPARE(w->txt_WsAdres->text(), QString::fromStdString(demo.baseUrl()) + "scf/json");
}

void TestRunWindow::runEndToEnd() {
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
  w->txt_KullaniciAdi->setText("demo");
  w->txt_Sifre->setText("demo");
  w->txt_FirmaKodu->setText("1");
  // The period differs from the firm, so swapping the two codes would show in the request checked
  // below.
  w->txt_DonemKodu->setText("2");
  w->btn_Login->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI GİRİŞİ YAPILDI."));
  select(*w, "scf_carikart_listele.json");
  w->btn_Calistir->click();

  QCOMPARE(w->txt_WsAdres->text(), QString::fromStdString(demo.baseUrl()) + "scf/json");
  QVERIFY2(w->txe_Response->toPlainText().startsWith("{'code': '200',"),
           qPrintable(w->txe_Response->toPlainText().left(200)));
  const auto stats = listingStatistics.match(w->lbl_ResponseBilgi->text());
  QVERIFY2(stats.hasMatch(), qPrintable(w->lbl_ResponseBilgi->text()));
  QVERIFY(stats.captured(1).toInt() > 0);
  // The reply's envelope key is coloured as soon as the reply is shown.
  const QList<QTextLayout::FormatRange> keys = w->txe_Response->document()->firstBlock().layout()->formats();
  QVERIFY(!keys.isEmpty());
  // The reply begins {'code', so position 0 is the brace and the key with its two quotes takes
  // positions 1 to 6: start 1, length 6.
  QCOMPARE(keys.front().start, 1);
  QCOMPARE(keys.front().length, 6);
  QCOMPARE(keys.front().format.foreground().color(), QColor(0x00, 0x00, 0xFF));

  const std::string first = demo.lastRequest("/scf/json");
  QVERIFY(first.find("\"session_id\": \"" + w->sessionId()->toStdString() + "\"") != std::string::npos);
  QVERIFY(first.find("\"firma_kodu\": 1, \"donem_kodu\": 2") != std::string::npos);
  // The same input run again must give the same body, with nothing carried over from the first
  // run.
  w->btn_Calistir->click();
  QCOMPARE(demo.lastRequest("/scf/json"), first);
}

void TestRunWindow::runKeepsWordsInsideStrings() {
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
  w->setSessionId(QString::fromStdString(demo.login()));
  select(*w, "scf_carikart_listele.json");
  w->txe_Input->setPlainText(
      QStringLiteral(
          R"({"session_id": "{session_id}", "aciklama": "nullable", "istrue": true, "yok": null, 'f': false)") +
      QStringLiteral(", 'ayrac': 'a\u00a0b\u2028c'}"));
  w->btn_Calistir->click();
  const std::string sent = demo.lastRequest("/scf/json");
  QCOMPARE(QString::fromStdString(sent),
           QStringLiteral(R"({"session_id": ")") + *w->sessionId() +
               QStringLiteral(R"(", "aciklama": "nullable", "istrue": true, "yok": null, "f": false, )") +
               QString::fromLatin1(R"("ayrac": "a\u00a0b\u2028c"})"));
}

// A result that is a number has nothing to count, so the figures must come without the number of
// records.
void TestRunWindow::runListingWithNumberResult() {
  RawServer server(envelopeServer(R"({"code": "200", "msg": "S"})", R"({"code": "200", "msg": "", "result": 5})"));
  auto w = loggedInOn(server);
  w->btn_Calistir->click();
  QCOMPARE(w->txe_Response->toPlainText(), QStringLiteral("{'code': '200', 'msg': '', 'result': 5}"));
  QVERIFY2(plainStatistics.match(w->lbl_ResponseBilgi->text()).hasMatch(), qPrintable(w->lbl_ResponseBilgi->text()));
}

void TestRunWindow::runTransportFailure() {
  // The login on /sis/json has to succeed, or the window would not get as far as the request that
  // fails.
  RawServer server([](const RawRequest &request) {
    if (request.target == "/sis/json")
      return RawReply{RawServer::reply(200, "OK", R"({"code": "200", "msg": "S"})")};
    // No content type is given, which the message reports as "içerik türü yok". The body {"code":
    // "500"} is 15 characters, hence "15 bayt".
    return RawReply{RawServer::reply(500, "Internal Server Error", R"({"code": "500"})")};
  });
  auto w = loggedInOn(server);
  w->lbl_ResponseBilgi->setText("önceki");
  w->btn_Calistir->click();
  QVERIFY2(
      w->txe_Response->toPlainText().startsWith(
          R"(Sunucu hata bildirdi (HTTP 500 Internal Server Error, içerik türü yok, 15 bayt): "{"code": "500"}".)"),
      qPrintable(w->txe_Response->toPlainText()));
  QCOMPARE(w->lbl_ResponseBilgi->text(), QString());
}

// A reply that is not JSON is described by what came: status, content type, size and its start on one line.
void TestRunWindow::nonJsonReplies_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("contentType");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("head");  // up to the size
  QTest::addColumn<QString>("start"); // the quoted start of the body, after the size
  // The 300 x take the page past the 200 characters that the message may quote. The line breaks
  // and the indents between the tags each have to shrink to one space.
  const QByteArray page = "<!DOCTYPE html>\n<html>\n  <head><title>Oturum Açın</title></head>\n  <body>" +
                          QByteArray(300, 'x') + "</body>\n</html>\n";
  QTest::newRow("HTML page, status 200")
      << 200 << QByteArray("text/html") << page << "Sunucunun cevabı JSON değil (HTTP 200 OK, içerik türü text/html, "
      << R"( bayt): "<!DOCTYPE html> <html> <head><title>Oturum Açın</title></head> <body>xxx)";
  // There is nothing to quote, so the text has no quotation marks and goes on to the advice after
  // the size, which is 0.
  QTest::newRow("empty, status 200") << 200 << QByteArray("application/json") << QByteArray()
                                     << "Sunucunun cevabı boş (HTTP 200 OK, içerik türü application/json, "
                                     << " bayt). Adresin web servisini gösterdiğini kontrol edin.";
  QTest::newRow("HTML page, status 502")
      << 502 << QByteArray("text/html")
      << QByteArray("<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>nginx</body>\r\n</html>\r\n")
      << "Sunucu hata bildirdi (HTTP 502 Bad Gateway, içerik türü text/html, "
      << R"( bayt): "<html> <head><title>502 Bad Gateway</title></head> <body>nginx</body> </html>". Sunucuya ya da)";
  // Bytes that are not valid UTF-8 each show as U+FFFD, and so does the control character 0x07;
  // the line break becomes a space. The literal is split after \xE7 because the a that follows is
  // a hex digit and would be read as part of the escape.
  QTest::newRow("plain text in another code page, status 200")
      << 200 << QByteArray("text/plain; charset=windows-1254")
      << QByteArray("Bak\xFDm \xE7"
                    "al\xFD\xFEmas\xFD\r\nvar\x07")
      << "Sunucunun cevabı JSON değil (HTTP 200 OK, içerik türü text/plain; charset=windows-1254, "
      << " bayt): \"Bak\uFFFDm \uFFFDal\uFFFD\uFFFDmas\uFFFD var\uFFFD\". Adresin web servisini";
}

void TestRunWindow::nonJsonReplies() {
  QFETCH(int, status);
  QFETCH(QByteArray, contentType);
  QFETCH(QByteArray, body);
  QFETCH(QString, head);
  QFETCH(QString, start);
  RawServer server([&](const RawRequest &request) {
    if (request.target == "/sis/json")
      return RawReply{RawServer::reply(200, "OK", R"({"code": "200", "msg": "S"})")};
    // The rows use 200 and 502 only; a row with another status needs its reason phrase added here.
    return RawReply{RawServer::reply(status, status == 200 ? "OK" : "Bad Gateway", body.toStdString(),
                                     {{"Content-Type", contentType.toStdString()}})};
  });
  auto w = loggedInOn(server);
  w->btn_Calistir->click();
  const QString shown = w->txe_Response->toPlainText();
  // The size is counted from the body, so the rows do not have to state it: for the empty reply
  // the middle part is "0".
  QVERIFY2(shown.startsWith(head + QString::number(body.size()) + start), qPrintable(shown));
  QVERIFY2(!shown.contains('\n'), qPrintable(shown));
  const qsizetype quote = shown.indexOf('"');
  // Without a quotation mark indexOf gives -1 and the length is not checked, which is the case for
  // the empty reply.
  QVERIFY2(quote < 0 || shown.indexOf('"', quote + 1) - quote - 1 <= 201, qPrintable(shown)); // 200 and "…"
  QCOMPARE(w->lbl_ResponseBilgi->text(), QString());
}

// Figures belong to the reply they measured, failure texts to the exchange that failed.
void TestRunWindow::staleFiguresAndTextsGo() {
  RawServer server(envelopeServer(R"({"code": "200", "msg": "S"})", R"({"code": "200", "result": [1]})"));
  auto w = loggedInOn(server);
  w->btn_Calistir->click();
  QVERIFY(!w->lbl_ResponseBilgi->text().isEmpty());
  w->setSessionId(std::nullopt); // refused before any exchange: the warning box
  w->btn_Calistir->click();
  QCOMPARE(w->lbl_ResponseBilgi->text(), QString());

  w->txt_Adres->setText(QStringLiteral("http://127.0.0.1:1/")); // a failed login leaves its text
  w->btn_Login->click();
  QVERIFY(!w->txe_Response->toPlainText().isEmpty());
  // Back to the server that answers: the successful login must remove the text that the failed one
  // left.
  w->txt_Adres->setText(QString::fromStdString(server.url("/")));
  w->btn_Login->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI GİRİŞİ YAPILDI."));
  QCOMPARE(w->txe_Response->toPlainText(), QString());
}

// A failure text breaks at the pane's edge; a reply keeps its lines whatever their length.
void TestRunWindow::failureTextsWrapRepliesDoNot() {
  const std::string longLine = R"({"code": "200", "result": ")" + std::string(400, 'x') + R"("})";
  // The word "bozuk" in the request picks the failure, so one window shows a long failure text
  // first and a long reply after it.
  RawServer server([&](const RawRequest &request) {
    if (request.target == "/sis/json")
      return RawReply{RawServer::reply(200, "OK", R"({"code": "200", "msg": "S"})")};
    if (request.body.find("bozuk") != std::string::npos)
      return RawReply{RawServer::reply(500, "Internal Server Error", std::string(400, 'y'))};
    return RawReply{RawServer::reply(200, "OK", longLine)};
  });
  auto w = loggedInOn(server);
  w->resize(1366, 768);
  // The line count comes from the layout, which depends on the real width of the pane, so the
  // window must be on screen before lines() is read.
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  // Counts the lines that the first paragraph takes on screen: 1 when it is not wrapped, more when
  // it breaks at the edge.
  auto lines = [&] { return w->txe_Response->document()->firstBlock().layout()->lineCount(); };
  w->txe_Input->setPlainText(QStringLiteral("{\"bozuk\": 1, \"session_id\": \"{session_id}\"}"));
  w->btn_Calistir->click();
  QVERIFY2(lines() > 1, qPrintable(w->txe_Response->toPlainText()));
  w->txe_Input->setPlainText(QStringLiteral("{\"session_id\": \"{session_id}\"}"));
  w->btn_Calistir->click();
  QVERIFY(w->txe_Response->toPlainText().contains(QString(400, 'x')));
  QCOMPARE(lines(), 1);
}

// The request's console line: a login template's password and the session id stay off it.
void TestRunWindow::consoleLineHidesSecrets() {
  RawServer server(envelopeServer(R"({"code": "200", "msg": "Oturum-77"})", R"({"code": "200"})"));
  auto w = loggedInOn(server);
  w->txe_Input->setPlainText(QStringLiteral(
      "{\"login\": {\"username\": \"demo\", \"Sifre\": \"Gizli-42\"}, \"session_id\": \"{session_id}\"}"));
  // Standard output is redirected at the level of the file descriptor, which catches the line
  // however the program prints it.
  QTemporaryFile console;
  QVERIFY(console.open());
  // Sends out what is still buffered, so that earlier output does not land in the file.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(console.handle(), STDOUT_FILENO);
  w->btn_Calistir->click();
  // The line may still sit in the stdio buffer; it has to be written before the descriptor points
  // back to the real output.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  // The duplicated descriptor shares its position with the file, which stands after the printed
  // text, so reading has to start over from the beginning.
  console.seek(0);
  const QByteArray printed = console.readAll();
  // Makes sure the line was printed at all; with an empty file the check below would pass without
  // proving anything.
  QVERIFY2(printed.contains("json format: "), printed.constData());
  QVERIFY2(!printed.contains("Gizli-42") && !printed.contains("Oturum-77"), printed.constData());
}

// The windows need a full application object with a GUI, unlike a test that only starts processes.
QTEST_MAIN(TestRunWindow)
#include "test_run_window.moc"
