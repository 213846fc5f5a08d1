// The real credential store (Secret Service through QtKeychain), alone and behind the window.
// Needs a D-Bus session with an unlocked keyring: run under scripts/with-keyring.
#include "app/wstest.h"
#include "settings/keychain/keychainstore.h"
#include "tests/support/core/cerrcapture.h"
#include "tests/support/core/testfolders.h"
#include "tests/support/gui/windowfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <iostream>
#include <sstream>

using namespace std::chrono_literals;

namespace {
// Accounts of their own, so that parallel runs and an earlier aborted run do not meet.
std::string uniqueAccount(const char *stem) {
  // The result reads like "orvws-test-4711-123456789": the process id separates runs that overlap,
  // the random number separates runs that happen to get the same id.
  return std::string(stem) + "-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
         std::to_string(QRandomGenerator::global()->generate());
}

// Empty when the variable is unset, which selects the run against the real keyring; the other
// values tested for are "unreachable" and "silent".
QByteArray storeTest() { return qgetenv("ORVWS_STORE_TEST"); }

} // namespace

// One program serves three kinds of run, chosen by ORVWS_STORE_TEST, and the tests of the other
// kinds skip themselves. initTestCase settles the bus address for the whole process, so one run
// cannot mix a working bus with a broken one. The round trips compare what was stored with what
// comes back; the other two check how a failure is reported and how long it takes.
class TestKeychainStore : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void storeRoundTrip();
  void windowRoundTrip_data();
  void windowRoundTrip();
  void unreachableStoreFails();
  void silentStoreTimesOut();

private:
  // Declared before the server, so it is destroyed after it: the socket is closed before its
  // folder is removed.
  QTemporaryDir busDir;
  QLocalServer silentBus;
  // Only pointers: the sockets are children of silentBus, which deletes them.
  QList<QLocalSocket *> silentClients;
  bool realStore() const { return storeTest().isEmpty(); }
};

void TestKeychainStore::initTestCase() {
  // Where the store is made unreachable or silent, the session bus is pointed away before anything
  // in this process has looked it up.
  if (storeTest() == "unreachable") {
    // Nothing ever listens at this path in the fresh folder, so connecting fails instead of
    // waiting.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busDir.filePath("no-bus").toUtf8());
  } else if (storeTest() == "silent") {
    QVERIFY(silentBus.listen(busDir.filePath("silent-bus")));
    // Connections are accepted and kept open, and never answered.
    connect(&silentBus, &QLocalServer::newConnection, this, [this] {
      // One signal may find several clients queued, so the queue is emptied until it returns null.
      while (QLocalSocket *client = silentBus.nextPendingConnection())
        silentClients << client;
    });
    // D-Bus needs the socket's full path, which the server knows once it listens.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + silentBus.fullServerName().toUtf8());
  } else if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    // A skip in initTestCase skips the test functions too, so they need no check of their own for
    // a missing bus.
    QSKIP("No D-Bus session bus (DBUS_SESSION_BUS_ADDRESS unset): the real credential store is not "
          "tested. Run the tests under scripts/with-keyring.");
  }
}

void TestKeychainStore::storeRoundTrip() {
  if (!realStore())
    QSKIP("real store only");
  KeychainStore store;
  const std::string account = uniqueAccount("orvws-test");
  // An account that was never written reads as no value, not as an error.
  QCOMPARE(store.readPassword(account), std::nullopt);
  store.writePassword(account, "first");
  QCOMPARE(store.readPassword(account), "first");
  // Asked without waiting, the answer comes through the event loop.
  std::optional<PasswordAnswer> later;
  // The callback writes into a local variable, so the test has to stay here until the answer is
  // in; the waiting macro below runs the event loop that delivers it.
  store.readPasswordLater(account, [&later](const PasswordAnswer &got) { later = got; });
  QTRY_VERIFY_WITH_TIMEOUT(later.has_value(), 20000);
  QCOMPARE(later->password, "first");
  QCOMPARE(later->failure.has_value(), false);
  // Overwrites the first password, with text that would change if quotes, percent signs or
  // non-ASCII letters were interpreted on the way.
  store.writePassword(account, "şifre ğüı %20 \"quoted\"");
  QCOMPARE(store.readPassword(account), "şifre ğüı %20 \"quoted\"");
  // Accounts match by their whole name: one that merely begins with a stored name finds nothing.
  QCOMPARE(store.readPassword(account + "-other"), std::nullopt);
  store.deletePassword(account);
  QCOMPARE(store.readPassword(account), std::nullopt);
}

void TestKeychainStore::windowRoundTrip_data() {
  QTest::addColumn<QString>("address");
  QTest::newRow("plain address") << "http://127.0.0.1:8420/";
  QTest::newRow("percent-encoded address") << "http://127.0.0.1:8420/a%20b/";
}

void TestKeychainStore::windowRoundTrip() {
  if (!realStore())
    QSKIP("real store only");
  QFETCH(QString, address);
  WindowFixture fixture;
  const QString user = QString::fromStdString(uniqueAccount("orvws-user"));
  // The "%s" and the Turkish letters must reach the store and come back unchanged.
  const QString password = QStringLiteral("Gizli-%s-şifre");
  {
    // This window is gone at the end of the block, so the second one can take its values only from
    // the file and the store.
    const auto w = fixture.makeWindow();
    w->txt_Adres->setText(address);
    w->txt_KullaniciAdi->setText(user);
    w->txt_Sifre->setText(password);
    w->txt_FirmaKodu->setText("7");
    w->txt_DonemKodu->setText("3");
    w->cmb_Font->setCurrentText("18");
    w->cmb_Lang->setCurrentText("en");
    CerrCapture errors;
    w->btn_ParametreKaydet->click();
    QCOMPARE(errors.text(), QString());
    QCOMPARE(w->splashScreen()->message(), QStringLiteral("Parametre kaydedildi!"));
  }
  const QByteArray file = readFileBytes(fixture.homeDir() + "/.orvwstester.conf");
  QVERIFY(file.contains("\nlang = en\n"));
  QVERIFY(!file.contains(password.toUtf8()));
  // The key name is looked for as well, so an empty or encoded password entry would also be
  // noticed.
  QVERIFY(!file.contains("sifre"));

  const auto w = fixture.makeWindow();
  QCOMPARE(w->txt_Adres->text(), address);
  QCOMPARE(w->txt_KullaniciAdi->text(), user);
  QTRY_COMPARE_WITH_TIMEOUT(w->txt_Sifre->text(), password, 20000); // the store answers after the start
  QCOMPARE(w->txt_FirmaKodu->text(), "7");
  QCOMPARE(w->txt_DonemKodu->text(), "3");
  QCOMPARE(w->fontSize(), 18);
  QCOMPARE(w->cmb_Font->currentText(), "18");
  QCOMPARE(w->cmb_Lang->currentText(), "tr"); // written, not restored

  // The window stored the password under the user name, so that is the account to remove from the
  // keyring.
  KeychainStore().deletePassword(user.toStdString());
}

void TestKeychainStore::unreachableStoreFails() {
  if (storeTest() != "unreachable")
    QSKIP("runs as test_keychainstore_unreachable");
  KeychainStore store;
  QElapsedTimer clock;
  clock.start();
  QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.writePassword("ali", "x"));
  QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.readPassword("ali"));
  // One limit for both calls together: a missing bus has to be noticed, not waited for.
  QVERIFY(clock.elapsed() < 25000);
  // A store that is not there is one that does not answer, not a refusal.
  try {
    // The macro above does not hand over the exception, so the write is repeated to look at its
    // kind.
    store.writePassword("ali", "x");
  } catch (const CredentialStoreError &failure) {
    QCOMPARE(int(failure.kind()), int(CredentialFailure::NoAnswer));
  }

  // The window still opens, without the password, and a save is refused with a trace.
  WindowFixture fixture;
  QFile file(fixture.homeDir() + "/.orvwstester.conf");
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("[Ayarlar]\nwsadres = http://h/\nkullaniciadi = ali\nfirmakodu = 7\ndonemkodu = 3\nfontsize = 12\n");
  file.close();
  const auto w = fixture.makeWindow();
  QCOMPARE(w->txt_KullaniciAdi->text(), "ali");
  QCOMPARE(w->txt_Sifre->text(), QString());
  QCOMPARE(w->txt_FirmaKodu->text(), "7");
  CerrCapture errors;
  w->btn_ParametreKaydet->click();
  QVERIFY2(errors.text().contains("Credential store"), qPrintable(errors.text()));
  // A successful save shows "Parametre kaydedildi!"; an empty message means that success was not
  // announced.
  QCOMPARE(w->splashScreen()->message(), QString());
}

void TestKeychainStore::silentStoreTimesOut() {
  if (storeTest() != "silent")
    QSKIP("runs as test_keychainstore_silent");
  // The bus accepts the connection, so only the store's own limit, here 1500 ms, can end the call.
  KeychainStore store(1500ms);
  QElapsedTimer clock;
  clock.start();
  try {
    store.writePassword("ali", "x");
    QFAIL("a store that never answers cannot have taken the password");
  } catch (const CredentialStoreError &failure) {
    QVERIFY2(QString(failure.what()).contains("no answer within 1500 ms"), failure.what());
    QCOMPARE(int(failure.kind()), int(CredentialFailure::NoAnswer));
  }
  QVERIFY(clock.elapsed() < 10000);

  // Asked without waiting, the time-out answers in its place.
  KeychainStore patient(1500ms, 1500ms);
  std::optional<PasswordAnswer> later;
  patient.readPasswordLater("ali", [&later](const PasswordAnswer &got) { later = got; });
  // The call itself must return before there is an answer; the time-out reaches the callback
  // later, through the event loop.
  QVERIFY(!later);
  QTRY_VERIFY_WITH_TIMEOUT(later.has_value(), 10000);
  QCOMPARE(later->failure, std::optional(CredentialFailure::NoAnswer));
  QCOMPARE(later->password, std::nullopt);
}

// The windows, the local server and the late answers need an application object and its event
// loop.
QTEST_MAIN(TestKeychainStore)
#include "test_keychainstore.moc"
