// Login, logout and the request run in the window, against the demo server and a raw responder.
#include "app/feedback/dialogs.h"
#include "app/wstest.h"
#include "tests/support/demoserverprocess.h"
#include "tests/support/rawserver.h"
#include "tests/support/testsupport.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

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
  void authorisedFirmsButton();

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
  QVERIFY(!w->txe_Response->toPlainText().isEmpty());
  QVERIFY(!w->txe_Response->toPlainText().contains("demo"));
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
  QCOMPARE(w->lbl_ResponseBilgi->text(), QStringLiteral("önceki"));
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
  QVERIFY(!w->txe_Response->toPlainText().isEmpty());
  QVERIFY(w->txe_Response->toPlainText().contains("2")); // the line of the fault
  QCOMPARE(w->lbl_ResponseBilgi->text(), QStringLiteral("önceki"));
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
      R"({"session_id": "{session_id}", "aciklama": "nullable", "istrue": true, "yok": null, 'f': false})");
  w->btn_Calistir->click();
  const std::string sent = demo.lastRequest("/scf/json");
  QCOMPARE(QString::fromStdString(sent),
           QStringLiteral(R"({"session_id": ")") + *w->_sessionId +
               QStringLiteral(R"(", "aciklama": "nullable", "istrue": true, "yok": null, "f": false})"));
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
  QVERIFY2(w->txe_Response->toPlainText().contains("500"), qPrintable(w->txe_Response->toPlainText()));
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

QTEST_MAIN(TestSessionWindow)
#include "test_session_window.moc"
