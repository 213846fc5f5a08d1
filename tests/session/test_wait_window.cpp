// The window waiting for a server that does not answer: Escape and the cancel button end the wait,
// other input is held back meanwhile, and the status line counts the seconds.
#include "app/feedback/dialogs.h"
#include "app/wstest.h"
#include "tests/session/sessionwindowfixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <QWindow>

#include <atomic>

namespace {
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

class TestWaitWindow : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void cancelWait_data();
  void cancelWait();
  void inputIsHeldBackWhileWaiting();
  void statusLineCountsSeconds();

private:
  std::unique_ptr<WindowUnderTest> loggedInOn(const RawServer &server) { return windowLoggedInOn(*fixture, server); }

  std::unique_ptr<WindowFixture> fixture;
};

void TestWaitWindow::init() {
  fixture = std::make_unique<WindowFixture>();
  fixture->copyShippedCatalogue();
}

void TestWaitWindow::cleanup() { fixture.reset(); }

// Escape or the cancel button ends a wait within a moment; the reply pane says so and nothing else changes.
void TestWaitWindow::cancelWait_data() {
  QTest::addColumn<QString>("exchange");
  QTest::addColumn<bool>("byEscape");
  QTest::newRow("login, Escape") << "login" << true;
  QTest::newRow("login, cancel button") << "login" << false;
  QTest::newRow("run, Escape") << "run" << true;
  QTest::newRow("run, cancel button") << "run" << false;
  QTest::newRow("logout, Escape") << "logout" << true;
}

void TestWaitWindow::cancelWait() {
  QFETCH(QString, exchange);
  QFETCH(bool, byEscape);
  RawServer server(silentAfterLogin());
  auto w = loggedInOn(server);
  QCOMPARE(w->sessionId().value_or("NONE"), QStringLiteral("S1"));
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
  QCOMPARE(w->sessionId().value_or("NONE"), QStringLiteral("S1"));
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), statusBefore);
  QCOMPARE(w->lbl_ServisBilgiDurum->styleSheet(), styleBefore);
  QCOMPARE(server.requests().size(), size_t(2)); // the login and the cancelled one
}

// While the window waits, input other than Escape and the cancel button does nothing.
void TestWaitWindow::inputIsHeldBackWhileWaiting() {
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

void TestWaitWindow::statusLineCountsSeconds() {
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

QTEST_MAIN(TestWaitWindow)
#include "test_wait_window.moc"
