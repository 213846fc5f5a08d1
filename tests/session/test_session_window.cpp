// Login, logout and the request run in the window, against the demo server and a raw responder.
#include "app/feedback/dialogs.h"
#include "app/wstest.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/rawserver.h"
#include "tests/support/gui/windowfixture.h"
#include "wsclient/transport.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>
#include <QWindow>

#include <atomic>

namespace {
void select(WsTest &w, const QString &text) {
  const auto found = w.lsv_Servisler->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  QVERIFY2(!found.isEmpty(), qPrintable(text));
  w.lsv_Servisler->setCurrentItem(found.first());
}

QString styleColour(const WsTest &w) { return w.lbl_ServisBilgiDurum->styleSheet(); }

// A responder that answers the session address with one reply and every service with another.
RawServer::Handler envelopeServer(std::string loginReply, std::string serviceReply) {
  return [=](const RawRequest &request) {
    const std::string &body = request.target == "/sis/json" ? loginReply : serviceReply;
    return RawReply{RawServer::reply(200, "OK", body, {{"Content-Type", "application/json"}})};
  };
}

const QRegularExpression
    listingStatistics(QStringLiteral(R"(^(\d+) sonuç bulundu\. \d+\.\d{4} saniye sürdü\. \d+\.\d{2} Kilobyte\.$)"));
const QRegularExpression plainStatistics(QStringLiteral(R"(^\d+\.\d{4} saniye sürdü\. \d+\.\d{2} Kilobyte\.$)"));

const QString cancelledText = QStringLiteral("İşlem kullanıcı tarafından iptal edildi.");

// A responder whose first session call logs in with S1 and which then never answers: it takes every
// later request and keeps its connection open without a byte.
RawServer::Handler silentAfterLogin() {
  auto sessionCalls = std::make_shared<std::atomic<int>>(0);
  return [sessionCalls](const RawRequest &request) {
    if (request.target == "/sis/json" && (*sessionCalls)++ == 0)
      return RawReply{RawServer::reply(200, "OK", R"({"code": "200", "msg": "S1"})")};
    return RawReply{std::string(), true};
  };
}
} // namespace

class TestSessionWindow : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void loginOutcomes_data();
  void loginOutcomes();
  void loginBodyAndApiKey();
  void loginAgainstDemoServer();
  void logout();
  void runWarnings();
  void runNotationFailure();
  void runEndToEnd();
  void runKeepsWordsInsideStrings();
  void runListingWithNumberResult();
  void runTransportFailure();
  void nonJsonReplies_data();
  void nonJsonReplies();
  void authorisedFirmsButton();
  void cancelWait_data();
  void cancelWait();
  void inputIsHeldBackWhileWaiting();
  void statusLineCountsSeconds();
  void sessionEndedElsewhere_data();
  void sessionEndedElsewhere();
  void staleFiguresAndTextsGo();
  void failureTextsWrapRepliesDoNot();

private:
  // A window logged in at the responder, codes filled in and the customer listing selected.
  std::unique_ptr<WsTest> loggedInOn(const RawServer &server);

  std::unique_ptr<WindowFixture> fixture;
  DemoServerProcess demo;
};

void TestSessionWindow::initTestCase() { QVERIFY2(demo.start(), qPrintable(demo.errorText())); }

void TestSessionWindow::init() {
  fixture = std::make_unique<WindowFixture>();
  fixture->copyShippedCatalogue();
}

void TestSessionWindow::cleanup() { fixture.reset(); }

void TestSessionWindow::loginOutcomes_data() {
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("colour");
  QTest::addColumn<QString>("session");
  QTest::newRow("success") << QByteArray(R"({"result": null, "msg": "S1", "code": "200"})")
                           << "KULLANICI GİRİŞİ YAPILDI."
                           << "color: green"
                           << "S1";
  QTest::newRow("code as number") << QByteArray(R"({"code": 200, "msg": "S1"})") << "KULLANICI BİLGİLERİ YANLIŞ.."
                                  << "color: red"
                                  << "OLD";
  QTest::newRow("empty msg") << QByteArray(R"({"code": "200", "msg": ""})") << "KULLANICI BİLGİLERİ YANLIŞ.."
                             << "color: red"
                             << "OLD";
  QTest::newRow("null reply") << QByteArray("null") << "KULLANICI BİLGİLERİ YANLIŞ.."
                              << "color: red"
                              << "OLD";
  QTest::newRow("not JSON") << QByteArray("<html>") << "KAYNAK WS BİLGİSİ YANLIŞ."
                            << "color: red"
                            << "OLD";
  QTest::newRow("no code") << QByteArray(R"({"msg": "S1"})") << "KAYNAK WS BİLGİSİ YANLIŞ."
                           << "color: red"
                           << "OLD";
}

void TestSessionWindow::loginOutcomes() {
  QFETCH(QByteArray, reply);
  QFETCH(QString, status);
  QFETCH(QString, colour);
  QFETCH(QString, session);
  RawServer server(envelopeServer(reply.toStdString(), "{}"));
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(server.url("/")));
  w->_sessionId = QStringLiteral("OLD");
  w->btn_Login->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), status);
  QCOMPARE(styleColour(*w), colour);
  QCOMPARE(w->_sessionId.value_or("NONE"), session);
  if (status.startsWith("KAYNAK"))
    QVERIFY(!w->txe_Response->toPlainText().isEmpty());
}

void TestSessionWindow::loginBodyAndApiKey() {
  RawServer server(envelopeServer(R"({"code": "200", "msg": "S"})", "{}"));
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(server.url("/")));
  w->txt_KullaniciAdi->setText("demo");
  w->txt_Sifre->setText("şifre");
  w->btn_Login->click();
  w->txt_ApiKey->setText("K-1");
  w->btn_Login->click();
  const auto requests = server.requests();
  QCOMPARE(requests.size(), size_t(2));
  QCOMPARE(requests[0].target, std::string("/sis/json"));
  const QString lang = w->cmb_Lang->currentText();
  QCOMPARE(QString::fromStdString(requests[0].body),
           QStringLiteral(
               R"({"login": {"username": "demo", "password": "\u015fifre", "disconnect_same_user": true, "lang": ")") +
               lang + QStringLiteral(R"("}})"));
  QVERIFY(QString::fromStdString(requests[1].body).endsWith(QStringLiteral(R"(, "params": {"apikey": "K-1"}}})")));
}

void TestSessionWindow::loginAgainstDemoServer() {
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
  w->txt_KullaniciAdi->setText("demo");
  w->txt_Sifre->setText("yanlis-sifre");
  w->btn_Login->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI BİLGİLERİ YANLIŞ.."));
  QVERIFY(!w->_sessionId);

  w->txt_Sifre->setText("demo");
  w->btn_Login->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI GİRİŞİ YAPILDI."));
  QVERIFY(w->_sessionId && !w->_sessionId->isEmpty());

  w->txt_Adres->setText(QStringLiteral("http://127.0.0.1:1/")); // nothing listens there
  w->btn_Login->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KAYNAK WS BİLGİSİ YANLIŞ."));
  QCOMPARE(w->txe_Response->toPlainText(),
           QStringLiteral("\"http://127.0.0.1:1/sis/json\" adresine bağlanılamadı; sunucunun çalıştığını, adresin ve "
                          "port numarasının doğru olduğunu kontrol edin."));
}

void TestSessionWindow::logout() {
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
  const std::string id = demo.login();
  w->_sessionId = QString::fromStdString(id);
  w->btn_Logout->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI ÇIKIŞI YAPILDI."));
  QCOMPARE(styleColour(*w), QStringLiteral("color: green"));
  QVERIFY(!w->_sessionId);
  QCOMPARE(QString::fromStdString(demo.lastRequest("/sis/json")),
           QStringLiteral(R"({"logout": {"session_id": ")") + QString::fromStdString(id) + QStringLiteral(R"("}})"));

  // Without a session: null is sent, the refusal changes nothing in the status line.
  w->btn_Logout->click();
  QCOMPARE(QString::fromStdString(demo.lastRequest("/sis/json")),
           QStringLiteral(R"({"logout": {"session_id": null}})"));
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("BAĞLANTI KURULUYOR..."));
  QVERIFY(!w->_sessionId);
}

void TestSessionWindow::runWarnings() {
  auto w = fixture->makeWindow();
  w->lbl_ResponseBilgi->setText("önceki");
  w->txt_WsAdres->setText("önceki adres");
  w->btn_Calistir->click();
  select(*w, "scf");
  w->btn_Calistir->click();
  select(*w, "scf_carikart_listele.json");
  w->btn_Calistir->click();
  const auto &shown = Dialogs::shown();
  QCOMPARE(shown.size(), size_t(3));
  QCOMPARE(shown[0].title, QStringLiteral("Seçim Yapınız"));
  QCOMPARE(shown[0].text, QStringLiteral("Lütfen servis seçimi yapınız"));
  QCOMPARE(shown[1].title, QStringLiteral("Seçim Yapınız"));
  QCOMPARE(shown[2].title, QStringLiteral("Kullanıcı Girişi"));
  QCOMPARE(shown[2].text, QStringLiteral("Lütfen kullanıcı girişi yapınız"));
  QCOMPARE(w->lbl_ResponseBilgi->text(), QString()); // the figures of a run before are not this one's
  QCOMPARE(w->txt_WsAdres->text(), QStringLiteral("önceki adres"));
}

void TestSessionWindow::runNotationFailure() {
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
  w->_sessionId = QString::fromStdString(demo.login());
  select(*w, "scf_carikart_listele.json");
  w->txe_Input->setPlainText("{'a': 1,\n 'b': }");
  w->lbl_ResponseBilgi->setText("önceki");
  w->btn_Calistir->click();
  QCOMPARE(w->txe_Response->toPlainText(), QStringLiteral("İstek metni okunamadı, satır 2: beklenmeyen '}'."));
  QCOMPARE(w->lbl_ResponseBilgi->text(), QString());
  QCOMPARE(w->txt_WsAdres->text(), QString::fromStdString(demo.baseUrl()) + "scf/json");
}

void TestSessionWindow::runEndToEnd() {
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
  w->txt_KullaniciAdi->setText("demo");
  w->txt_Sifre->setText("demo");
  w->txt_FirmaKodu->setText("1");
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
  QCOMPARE(keys.front().start, 1);
  QCOMPARE(keys.front().length, 6);
  QCOMPARE(keys.front().format.foreground().color(), QColor(0x00, 0x00, 0xFF));

  const std::string first = demo.lastRequest("/scf/json");
  QVERIFY(first.find("\"session_id\": \"" + w->_sessionId->toStdString() + "\"") != std::string::npos);
  QVERIFY(first.find("\"firma_kodu\": 1, \"donem_kodu\": 2") != std::string::npos);
  w->btn_Calistir->click();
  QCOMPARE(demo.lastRequest("/scf/json"), first);
}

void TestSessionWindow::runKeepsWordsInsideStrings() {
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
  w->_sessionId = QString::fromStdString(demo.login());
  select(*w, "scf_carikart_listele.json");
  w->txe_Input->setPlainText(
      QStringLiteral(
          R"({"session_id": "{session_id}", "aciklama": "nullable", "istrue": true, "yok": null, 'f': false)") +
      QStringLiteral(", 'ayrac': 'a\u00a0b\u2028c'}"));
  w->btn_Calistir->click();
  const std::string sent = demo.lastRequest("/scf/json");
  QCOMPARE(QString::fromStdString(sent),
           QStringLiteral(R"({"session_id": ")") + *w->_sessionId +
               QStringLiteral(R"(", "aciklama": "nullable", "istrue": true, "yok": null, "f": false, )") +
               QString::fromLatin1(R"("ayrac": "a\u00a0b\u2028c"})"));
}

std::unique_ptr<WsTest> TestSessionWindow::loggedInOn(const RawServer &server) {
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(server.url("/")));
  w->txt_FirmaKodu->setText("1");
  w->txt_DonemKodu->setText("1");
  w->btn_Login->click();
  select(*w, "scf_carikart_listele.json");
  return w;
}

void TestSessionWindow::runListingWithNumberResult() {
  RawServer server(envelopeServer(R"({"code": "200", "msg": "S"})", R"({"code": "200", "msg": "", "result": 5})"));
  auto w = loggedInOn(server);
  w->btn_Calistir->click();
  QCOMPARE(w->txe_Response->toPlainText(), QStringLiteral("{'code': '200', 'msg': '', 'result': 5}"));
  QVERIFY2(plainStatistics.match(w->lbl_ResponseBilgi->text()).hasMatch(), qPrintable(w->lbl_ResponseBilgi->text()));
}

void TestSessionWindow::runTransportFailure() {
  RawServer server([](const RawRequest &request) {
    if (request.target == "/sis/json")
      return RawReply{RawServer::reply(200, "OK", R"({"code": "200", "msg": "S"})")};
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
void TestSessionWindow::nonJsonReplies_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("contentType");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("head");  // up to the size
  QTest::addColumn<QString>("start"); // the quoted start of the body, after the size
  const QByteArray page = "<!DOCTYPE html>\n<html>\n  <head><title>Oturum Açın</title></head>\n  <body>" +
                          QByteArray(300, 'x') + "</body>\n</html>\n";
  QTest::newRow("HTML page, status 200")
      << 200 << QByteArray("text/html") << page << "Sunucunun cevabı JSON değil (HTTP 200 OK, içerik türü text/html, "
      << R"( bayt): "<!DOCTYPE html> <html> <head><title>Oturum Açın</title></head> <body>xxx)";
  QTest::newRow("empty, status 200") << 200 << QByteArray("application/json") << QByteArray()
                                     << "Sunucunun cevabı boş (HTTP 200 OK, içerik türü application/json, "
                                     << " bayt). Adresin web servisini gösterdiğini kontrol edin.";
  QTest::newRow("HTML page, status 502")
      << 502 << QByteArray("text/html")
      << QByteArray("<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>nginx</body>\r\n</html>\r\n")
      << "Sunucu hata bildirdi (HTTP 502 Bad Gateway, içerik türü text/html, "
      << R"( bayt): "<html> <head><title>502 Bad Gateway</title></head> <body>nginx</body> </html>". Sunucuya ya da)";
  QTest::newRow("plain text in another code page, status 200")
      << 200 << QByteArray("text/plain; charset=windows-1254")
      << QByteArray("Bak\xFDm \xE7"
                    "al\xFD\xFEmas\xFD\r\nvar\x07")
      << "Sunucunun cevabı JSON değil (HTTP 200 OK, içerik türü text/plain; charset=windows-1254, "
      << " bayt): \"Bak\uFFFDm \uFFFDal\uFFFD\uFFFDmas\uFFFD var\uFFFD\". Adresin web servisini";
}

void TestSessionWindow::nonJsonReplies() {
  QFETCH(int, status);
  QFETCH(QByteArray, contentType);
  QFETCH(QByteArray, body);
  QFETCH(QString, head);
  QFETCH(QString, start);
  RawServer server([&](const RawRequest &request) {
    if (request.target == "/sis/json")
      return RawReply{RawServer::reply(200, "OK", R"({"code": "200", "msg": "S"})")};
    return RawReply{RawServer::reply(status, status == 200 ? "OK" : "Bad Gateway", body.toStdString(),
                                     {{"Content-Type", contentType.toStdString()}})};
  });
  auto w = loggedInOn(server);
  w->btn_Calistir->click();
  const QString shown = w->txe_Response->toPlainText();
  QVERIFY2(shown.startsWith(head + QString::number(body.size()) + start), qPrintable(shown));
  QVERIFY2(!shown.contains('\n'), qPrintable(shown));
  const qsizetype quote = shown.indexOf('"');
  QVERIFY2(quote < 0 || shown.indexOf('"', quote + 1) - quote - 1 <= 201, qPrintable(shown)); // 200 and "…"
  QCOMPARE(w->lbl_ResponseBilgi->text(), QString());
}

void TestSessionWindow::authorisedFirmsButton() {
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
  w->_sessionId = QString::fromStdString(demo.login());
  w->txt_Ara->setText("zzz");
  QCOMPARE(w->lsv_Servisler->topLevelItemCount(), 0);
  w->btn_YetkiliFirmaDonemler->click();
  QCOMPARE(w->txt_Ara->text(), QString());
  QCOMPARE(w->lsv_Servisler->currentItem()->text(0), QStringLiteral("sis_yetkili_firma_donem_sube_depo.json"));
  QVERIFY(w->txe_Input->toPlainText().contains("{session_id}"));
  QCOMPARE(w->txt_WsAdres->text(), QString::fromStdString(demo.baseUrl()) + "sis/json");
  QVERIFY2(w->txe_Response->toPlainText().startsWith("{'code': '200',"),
           qPrintable(w->txe_Response->toPlainText().left(200)));
}

// Escape or the cancel button ends a wait within a moment; the reply pane says so and nothing else changes.
void TestSessionWindow::cancelWait_data() {
  QTest::addColumn<QString>("exchange");
  QTest::addColumn<bool>("byEscape");
  QTest::newRow("login, Escape") << "login" << true;
  QTest::newRow("login, cancel button") << "login" << false;
  QTest::newRow("run, Escape") << "run" << true;
  QTest::newRow("run, cancel button") << "run" << false;
  QTest::newRow("logout, Escape") << "logout" << true;
}

void TestSessionWindow::cancelWait() {
  QFETCH(QString, exchange);
  QFETCH(bool, byEscape);
  RawServer server(silentAfterLogin());
  auto w = loggedInOn(server);
  QCOMPARE(w->_sessionId.value_or("NONE"), QStringLiteral("S1"));
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  const QString statusBefore = w->lbl_ServisBilgiDurum->text();
  const QString styleBefore = w->lbl_ServisBilgiDurum->styleSheet();

  QElapsedTimer clock;
  qint64 cancelledAt = -1;
  bool buttonShown = false;
  QTimer::singleShot(200, w.get(), [&] {
    buttonShown = w->btn_Iptal->isVisible();
    cancelledAt = clock.elapsed();
    if (byEscape)
      QTest::keyClick(w->txe_Input, Qt::Key_Escape);
    else
      QTest::mouseClick(w->btn_Iptal, Qt::LeftButton);
  });
  clock.start();
  QPushButton *button = exchange == "login" ? w->btn_Login : exchange == "logout" ? w->btn_Logout : w->btn_Calistir;
  button->click();
  const qint64 returnedAt = clock.elapsed();

  QVERIFY2(cancelledAt >= 0, "the exchange did not wait");
  QVERIFY2(returnedAt - cancelledAt < 2000, qPrintable(QString::number(returnedAt - cancelledAt)));
  QVERIFY(buttonShown);
  QVERIFY(w->btn_Iptal->isHidden());
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QCOMPARE(w->txe_Response->toPlainText(), cancelledText);
  QCOMPARE(w->_sessionId.value_or("NONE"), QStringLiteral("S1"));
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), statusBefore);
  QCOMPARE(w->lbl_ServisBilgiDurum->styleSheet(), styleBefore);
  QCOMPARE(server.requests().size(), size_t(2)); // the login and the cancelled one
}

// While the window waits, input other than Escape and the cancel button does nothing.
void TestSessionWindow::inputIsHeldBackWhileWaiting() {
  RawServer server(silentAfterLogin());
  auto w = loggedInOn(server);
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  const QString template_ = w->txe_Input->toPlainText();
  w->txt_WsAdres->setText(QStringLiteral("önceki adres"));
  w->txe_Input->setFocus();
  QWindow *window = w->windowHandle();
  const auto centreOf = [&](QWidget *widget) { return widget->mapTo(w.get(), widget->rect().center()); };
  QWidget *focusAfterClicks = nullptr;
  bool tried = false;
  QTimer::singleShot(200, w.get(), [&] {
    // Through the window, as the window system delivers them: a press does not even move the focus.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(w->btn_Calistir)); // a run would write its endpoint
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(w->txt_Ara));
    focusAfterClicks = QApplication::focusWidget();
    QTest::keyClick(window, Qt::Key_D);
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    // Straight to the widgets.
    QTest::mouseClick(w->btn_Calistir, Qt::LeftButton);
    QTest::keyClicks(w->txe_Input, "abc");
    QTest::keyClick(w->txe_Input, Qt::Key_V, Qt::ControlModifier);
    tried = true;
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(w->btn_Iptal));
  });
  w->btn_Login->click();
  QVERIFY(tried);
  QCOMPARE(focusAfterClicks, w->txe_Input);
  QCOMPARE(w->txt_WsAdres->text(), QStringLiteral("önceki adres"));
  QCOMPARE(w->txe_Input->toPlainText(), template_);
  QCOMPARE(w->txe_Response->toPlainText(), cancelledText);

  // Once the wait is over, input works again.
  QTest::keyClicks(w->txe_Input, "abc");
  QVERIFY(w->txe_Input->toPlainText() != template_);
}

void TestSessionWindow::statusLineCountsSeconds() {
  RawServer server(silentAfterLogin());
  auto w = loggedInOn(server);
  QString during;
  QString colourDuring;
  QTimer::singleShot(1200, w.get(), [&] {
    during = w->lbl_ServisBilgiDurum->text();
    colourDuring = styleColour(*w);
    QTest::keyClick(w->txe_Input, Qt::Key_Escape);
  });
  w->btn_Calistir->click();
  const auto seconds = QRegularExpression(QStringLiteral(R"(^CEVAP BEKLENİYOR\.\.\. \((\d+) sn\)$)")).match(during);
  QVERIFY2(seconds.hasMatch(), qPrintable(during));
  QVERIFY(seconds.captured(1).toInt() >= 1);
  QCOMPARE(colourDuring, QStringLiteral("color: black"));
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI GİRİŞİ YAPILDI."));
}

QTEST_MAIN(TestSessionWindow)
// The server ends the window's session (another login of the same user, or a plain 401): the window
// forgets it, says so in red and offers a login; "Evet" logs in again at once.
void TestSessionWindow::sessionEndedElsewhere_data() {
  QTest::addColumn<bool>("demoServer"); // else a responder answering HTTP 401
  QTest::addColumn<QMessageBox::StandardButton>("answer");
  QTest::newRow("second login of the same user, log in again") << true << QMessageBox::Yes;
  QTest::newRow("second login of the same user, not now") << true << QMessageBox::No;
  QTest::newRow("HTTP 401") << false << QMessageBox::No;
}

void TestSessionWindow::sessionEndedElsewhere() {
  QFETCH(bool, demoServer);
  QFETCH(QMessageBox::StandardButton, answer);
  RawServer refusing([](const RawRequest &request) {
    if (request.target == "/sis/json")
      return RawReply{RawServer::reply(200, "OK", R"({"code": "200", "msg": "S"})")};
    return RawReply{RawServer::reply(401, "Unauthorized", R"({"code": "401"})")};
  });
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(demoServer ? demo.baseUrl() : refusing.url("/")));
  w->txt_KullaniciAdi->setText("demo");
  w->txt_Sifre->setText("demo");
  w->txt_FirmaKodu->setText("1");
  w->txt_DonemKodu->setText("1");
  w->btn_Login->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI GİRİŞİ YAPILDI."));
  const QString first = w->_sessionId.value_or(QString());
  if (demoServer) // the same user logs in elsewhere and ends the window's session
    postRequestGetResult(demo.baseUrl() + "sis/json",
                         R"({"login": {"username": "demo", "password": "demo", "disconnect_same_user": true}})");
  select(*w, "scf_carikart_listele.json");
  Dialogs::setNextAnswer(answer);
  w->btn_Calistir->click();
  QCOMPARE(Dialogs::shown().size(), size_t(1));
  QCOMPARE(Dialogs::shown().front().title, QStringLiteral("Oturum Sona Erdi"));
  if (answer == QMessageBox::Yes) {
    QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI GİRİŞİ YAPILDI."));
    QVERIFY(w->_sessionId && !w->_sessionId->isEmpty() && *w->_sessionId != first);
  } else {
    QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("OTURUM SONA ERDİ. YENİDEN GİRİŞ GEREKİYOR."));
    QCOMPARE(styleColour(*w), QStringLiteral("color: red"));
    QVERIFY(!w->_sessionId);
  }
}

// Figures belong to the reply they measured, failure texts to the exchange that failed.
void TestSessionWindow::staleFiguresAndTextsGo() {
  RawServer server(envelopeServer(R"({"code": "200", "msg": "S"})", R"({"code": "200", "result": [1]})"));
  auto w = loggedInOn(server);
  w->btn_Calistir->click();
  QVERIFY(!w->lbl_ResponseBilgi->text().isEmpty());
  w->_sessionId.reset(); // refused before any exchange: the warning box
  w->btn_Calistir->click();
  QCOMPARE(w->lbl_ResponseBilgi->text(), QString());

  w->txt_Adres->setText(QStringLiteral("http://127.0.0.1:1/")); // a failed login leaves its text
  w->btn_Login->click();
  QVERIFY(!w->txe_Response->toPlainText().isEmpty());
  w->txt_Adres->setText(QString::fromStdString(server.url("/")));
  w->btn_Login->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI GİRİŞİ YAPILDI."));
  QCOMPARE(w->txe_Response->toPlainText(), QString());
}

// A failure text breaks at the pane's edge; a reply keeps its lines whatever their length.
void TestSessionWindow::failureTextsWrapRepliesDoNot() {
  const std::string longLine = R"({"code": "200", "result": ")" + std::string(400, 'x') + R"("})";
  RawServer server([&](const RawRequest &request) {
    if (request.target == "/sis/json")
      return RawReply{RawServer::reply(200, "OK", R"({"code": "200", "msg": "S"})")};
    if (request.body.find("bozuk") != std::string::npos)
      return RawReply{RawServer::reply(500, "Internal Server Error", std::string(400, 'y'))};
    return RawReply{RawServer::reply(200, "OK", longLine)};
  });
  auto w = loggedInOn(server);
  w->resize(1366, 768);
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  auto lines = [&] { return w->txe_Response->document()->firstBlock().layout()->lineCount(); };
  w->txe_Input->setPlainText(QStringLiteral("{\"bozuk\": 1, \"session_id\": \"{session_id}\"}"));
  w->btn_Calistir->click();
  QVERIFY2(lines() > 1, qPrintable(w->txe_Response->toPlainText()));
  w->txe_Input->setPlainText(QStringLiteral("{\"session_id\": \"{session_id}\"}"));
  w->btn_Calistir->click();
  QVERIFY(w->txe_Response->toPlainText().contains(QString(400, 'x')));
  QCOMPARE(lines(), 1);
}

#include "test_session_window.moc"
