// Login and logout in the window, against the demo server and a raw responder: the status line, the
// login body, the authorised firms button, and a session that the server ended.
#include "app/feedback/dialogs.h"
#include "app/wstest.h"
#include "tests/session/sessionwindowfixture.h"
#include "tests/support/core/demoserverprocess.h"
#include "wsclient/transport.h"

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

// Drives the real window by clicking its buttons, then reads back its labels, fields and session
// id. One demo server is started for the whole run, while init and cleanup give each test, and
// each data row, a fixture of its own. Where a reply has to be exact or odd, a RawServer inside
// the test sends it; otherwise the window talks to the demo server, which can also tell what it
// last received. The checks follow a click directly, so they rely on the request being finished
// when click() returns.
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
  void authorisedFirmsButton();
  void sessionEndedElsewhere_data();
  void sessionEndedElsewhere();

private:
  std::unique_ptr<WindowFixture> fixture;
  // Shared by all tests, so sessions opened in one test may still be known to the server in the
  // next.
  DemoServerProcess demo;
};

// When this check fails, Qt Test skips the other tests, so none of them has to ask whether the
// server runs.
void TestSessionWindow::initTestCase() { QVERIFY2(demo.start(), qPrintable(demo.errorText())); }

// Runs before each data row too. The catalogue is in place before a test makes its window.
void TestSessionWindow::init() {
  fixture = std::make_unique<WindowFixture>();
  fixture->copyShippedCatalogue();
}

void TestSessionWindow::cleanup() { fixture.reset(); }

// OLD is the session the window holds before the click. A login that is refused or cannot be read
// must leave it as it was; only success replaces it.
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
  // A reply that cannot be interpreted is reported as a wrong address, not as wrong credentials.
  // JSON without a code, in the next row, falls under the same message.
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
  w->setSessionId(QStringLiteral("OLD"));
  w->btn_Login->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), status);
  QCOMPARE(styleColour(*w), colour);
  // NONE tells a session that was dropped from one that was kept, which would read OLD.
  QCOMPARE(w->sessionId().value_or("NONE"), session);
  // Only the address failures have to leave an explanation in the response box; for the other rows
  // it is not checked.
  if (status.startsWith("KAYNAK"))
    QVERIFY(!w->txe_Response->toPlainText().isEmpty());
}

void TestSessionWindow::loginBodyAndApiKey() {
  RawServer server(envelopeServer(R"({"code": "200", "msg": "S"})", "{}"));
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(server.url("/")));
  w->txt_KullaniciAdi->setText("demo");
  w->txt_Sifre->setText("şifre");
  // The first click goes out without an API key and the second with one, from the same window, so
  // the two recorded bodies differ by the key alone.
  w->btn_Login->click();
  w->txt_ApiKey->setText("K-1");
  w->btn_Login->click();
  const auto requests = server.requests();
  // Comes before the indexing below: a wrong count ends the test here.
  QCOMPARE(requests.size(), size_t(2));
  QCOMPARE(requests[0].target, std::string("/sis/json"));
  // The language is taken from the box, so the expected body does not depend on which entry is
  // preselected.
  const QString lang = w->cmb_Lang->currentText();
  QCOMPARE(QString::fromStdString(requests[0].body),
           QStringLiteral(
               R"({"login": {"username": "demo", "password": "\u015fifre", "disconnect_same_user": true, "lang": ")") +
               lang + QStringLiteral(R"("}})"));
  // Comparing the end is enough to show that params is the last member inside login.
  QVERIFY(QString::fromStdString(requests[1].body).endsWith(QStringLiteral(R"(, "params": {"apikey": "K-1"}}})")));
}

void TestSessionWindow::loginAgainstDemoServer() {
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
  w->txt_KullaniciAdi->setText("demo");
  w->txt_Sifre->setText("yanlis-sifre");
  w->btn_Login->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI BİLGİLERİ YANLIŞ.."));
  // The window started without a session, and the refused login must not have set one.
  QVERIFY(!w->sessionId());

  w->txt_Sifre->setText("demo");
  w->btn_Login->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI GİRİŞİ YAPILDI."));
  QVERIFY(w->sessionId() && !w->sessionId()->isEmpty());

  w->txt_Adres->setText(QStringLiteral("http://127.0.0.1:1/")); // nothing listens there
  w->btn_Login->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KAYNAK WS BİLGİSİ YANLIŞ."));
  // The message quotes the full endpoint, with sis/json added to the typed address.
  QCOMPARE(w->txe_Response->toPlainText(),
           QStringLiteral("\"http://127.0.0.1:1/sis/json\" adresine bağlanılamadı; sunucunun çalıştığını, adresin ve "
                          "port numarasının doğru olduğunu kontrol edin."));
}

void TestSessionWindow::logout() {
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
  // The session is opened outside the window and then handed to it, so this test does not depend
  // on the login button.
  const std::string id = demo.login();
  w->setSessionId(QString::fromStdString(id));
  w->btn_Logout->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI ÇIKIŞI YAPILDI."));
  QCOMPARE(styleColour(*w), QStringLiteral("color: green"));
  QVERIFY(!w->sessionId());
  QCOMPARE(QString::fromStdString(demo.lastRequest("/sis/json")),
           QStringLiteral(R"({"logout": {"session_id": ")") + QString::fromStdString(id) + QStringLiteral(R"("}})"));

  // Without a session: null is sent, the refusal changes nothing in the status line.
  w->btn_Logout->click();
  QCOMPARE(QString::fromStdString(demo.lastRequest("/sis/json")),
           QStringLiteral(R"({"logout": {"session_id": null}})"));
  // This text replaced the success message of the first logout when the second click began, and
  // the refused reply put nothing in its place.
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("BAĞLANTI KURULUYOR..."));
  QVERIFY(!w->sessionId());
}

void TestSessionWindow::authorisedFirmsButton() {
  auto w = fixture->makeWindow();
  w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
  w->setSessionId(QString::fromStdString(demo.login()));
  // A search text that matches no service empties the list. The button has to clear it, or its own
  // service could not be selected.
  w->txt_Ara->setText("zzz");
  QCOMPARE(w->lsv_Servisler->topLevelItemCount(), 0);
  w->btn_YetkiliFirmaDonemler->click();
  QCOMPARE(w->txt_Ara->text(), QString());
  QCOMPARE(w->lsv_Servisler->currentItem()->text(0), QStringLiteral("sis_yetkili_firma_donem_sube_depo.json"));
  // The input box keeps the template with its placeholder; the real id is not written into it.
  QVERIFY(w->txe_Input->toPlainText().contains("{session_id}"));
  QCOMPARE(w->txt_WsAdres->text(), QString::fromStdString(demo.baseUrl()) + "sis/json");
  // The reply is shown in the single-quoted notation, not as the JSON that was received.
  QVERIFY2(w->txe_Response->toPlainText().startsWith("{'code': '200',"),
           qPrintable(w->txe_Response->toPlainText().left(200)));
  // Kept to show further down that choosing a firm leaves the response alone.
  const QString reply = w->txe_Response->toPlainText();

  // The reply's firms and periods are offered beside it, a row each; choosing one fills the two fields.
  auto *chooser = w->findChild<QDialog *>("dlg_FirmaDonem");
  QVERIFY(chooser != nullptr);
  QVERIFY(chooser->isVisible());
  // The chooser must not block: click() has returned while it is still open.
  QVERIFY(!chooser->isModal());
  auto *rows = chooser->findChild<QListWidget *>("lst_FirmaDonem");
  QVERIFY(rows != nullptr);
  QStringList texts;
  for (int i = 0; i < rows->count(); ++i)
    texts << rows->item(i)->text();
  QCOMPARE(texts, QStringList({"1 Demo Tekstil San. ve Tic. A.Ş. — 1 2024 (2024-01-01 – 2024-12-31)",
                               "1 Demo Tekstil San. ve Tic. A.Ş. — 2 2025 (2025-01-01 – 2025-12-31)",
                               "2 Örnek Gıda Ltd. Şti. — 1 2025 (2025-01-01 – 2025-12-31)"}));
  // Values that no row offers, so the 2 and 1 checked below can only come from the choice.
  w->txt_FirmaKodu->setText("9");
  w->txt_DonemKodu->setText("9");
  // Rows count from 0, so this is the third one: firm 2 with period 1.
  rows->setCurrentRow(2);
  chooser->findChild<QPushButton *>("btn_FirmaDonemSec")->click();
  QCOMPARE(w->txt_FirmaKodu->text(), QStringLiteral("2"));
  QCOMPARE(w->txt_DonemKodu->text(), QStringLiteral("1"));
  QVERIFY(!chooser->isVisible());
  QCOMPARE(w->txe_Response->toPlainText(), reply);

  // Asked again, the chooser comes anew; closing it without a choice leaves the fields alone.
  w->btn_YetkiliFirmaDonemler->click();
  // The closed chooser may still be a child of the window for a moment. Waiting until just one is
  // left makes sure that the lookup below finds the new one.
  QTRY_VERIFY(w->findChildren<QDialog *>("dlg_FirmaDonem").size() == 1);
  chooser = w->findChild<QDialog *>("dlg_FirmaDonem");
  // Row 1 is firm 1 with period 2. Had reject() applied it, the fields would not still read 2 and
  // 1.
  chooser->findChild<QListWidget *>("lst_FirmaDonem")->setCurrentRow(1);
  chooser->reject();
  QCOMPARE(w->txt_FirmaKodu->text(), QStringLiteral("2"));
  QCOMPARE(w->txt_DonemKodu->text(), QStringLiteral("1"));
}

// The server ends the window's session (another login of the same user, or a plain 401): the window
// forgets it, says so in red and offers a login; "Evet" logs in again at once.
void TestSessionWindow::sessionEndedElsewhere_data() {
  QTest::addColumn<bool>("demoServer"); // else a responder answering HTTP 401
  QTest::addColumn<QMessageBox::StandardButton>("answer");
  QTest::newRow("second login of the same user, log in again") << true << QMessageBox::Yes;
  QTest::newRow("second login of the same user, not now") << true << QMessageBox::No;
  // The responder gives the id S to every login, so the Yes branch, which asks for an id other
  // than the first, could not pass here.
  QTest::newRow("HTTP 401") << false << QMessageBox::No;
}

void TestSessionWindow::sessionEndedElsewhere() {
  QFETCH(bool, demoServer);
  QFETCH(QMessageBox::StandardButton, answer);
  // Accepts the login and answers 401 to any other target, so the session ends with the first
  // service call. The demo server rows build it too but do not use it.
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
  // Remembered so that a new login can be told from the old id being kept.
  const QString first = w->sessionId().value_or(QString());
  if (demoServer) // the same user logs in elsewhere and ends the window's session
    postRequestGetResult(demo.baseUrl() + "sis/json",
                         R"({"login": {"username": "demo", "password": "demo", "disconnect_same_user": true}})");
  select(*w, "scf_carikart_listele.json");
  // Has to be set before the click, because the question is asked while the click is being
  // handled.
  Dialogs::setNextAnswer(answer);
  w->btn_Calistir->click();
  // Exactly one dialog may appear; a second question or an extra error box would fail here.
  QCOMPARE(Dialogs::shown().size(), size_t(1));
  QCOMPARE(Dialogs::shown().front().title, QStringLiteral("Oturum Sona Erdi"));
  if (answer == QMessageBox::Yes) {
    QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI GİRİŞİ YAPILDI."));
    QVERIFY(w->sessionId() && !w->sessionId()->isEmpty() && *w->sessionId() != first);
  } else {
    QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("OTURUM SONA ERDİ. YENİDEN GİRİŞ GEREKİYOR."));
    QCOMPARE(styleColour(*w), QStringLiteral("color: red"));
    QVERIFY(!w->sessionId());
  }
}

// Unlike the tests without a server, these need a full GUI application for their widgets.
QTEST_MAIN(TestSessionWindow)
#include "test_session_window.moc"
