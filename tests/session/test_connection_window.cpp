// The connection dialog in the window: own authorities, client certificates, the passphrase in the
// credential store, and the phases of the last run.
#include "app/connectionform/connectiondialog.h"
#include "app/connectionform/connectionform.h"
#include "app/feedback/dialogs.h"
#include "app/wstest.h"
#include "settings/credentialstore.h"
#include "tests/settings/fakecredentialstore.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/rawserver.h"
#include "tests/support/core/testfolders.h"
#include "tests/support/core/testpki.h"
#include "tests/support/gui/windowfixture.h"

#include <QToolButton>
#include <QtTest>

namespace {
// Fills the next connection dialog with these paths and passphrase and accepts it. The authority
// file goes through the "…" button and the dialog seam, as a user would pick it.
void fillNextDialog(const QString &caFile, const QString &cert = {}, const QString &key = {},
                    const QString &passphrase = {}) {
  Dialogs::setNextFile(caFile);
  // The filler runs later, when the test clicks btn_Baglanti and this function has already
  // returned, so it captures the strings by value.
  Dialogs::setNextDialogFiller([=](QDialog &dialog) {
    // The cast is unchecked, so the next dialog to open has to be the connection dialog.
    auto &connection = static_cast<ConnectionDialog &>(dialog);
    // Relies on the authority's button being the first QToolButton among the dialog's children;
    // one added ahead of it would take this click.
    connection.findChildren<QToolButton *>().first()->click();
    connection.txt_IstemciSertifikasi->setText(cert);
    connection.txt_IstemciAnahtari->setText(key);
    connection.txt_AnahtarParolasi->setText(passphrase);
    return int(QDialog::Accepted);
  });
}

// Returns nothing about the outcome: the callers read lbl_ServisBilgiDurum straight after, which
// works because the click comes back with the exchange finished. Connection settings are left as
// they are, so a second call shows the effect of a changed setting alone.
void login(WindowUnderTest &w, const DemoServerProcess &server) {
  w.txt_Adres->setText(QString::fromStdString(server.baseUrl()));
  w.txt_KullaniciAdi->setText("demo");
  w.txt_Sifre->setText("demo");
  w.btn_Login->click();
}
} // namespace

// Each test drives the window against a local server or only through its dialog. A click on
// btn_Baglanti is always preceded by queuing a filler, which plays the user's part and decides
// whether the dialog is accepted or rejected.
class TestConnectionWindow : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    // The authority comes first, because the client certificate below is issued under its name.
    // The certificates are made once and shared by the tests.
    QVERIFY(pki.makeAuthority("ca"));
    QVERIFY(pki.makeServerCert("server", "IP:127.0.0.1"));
    QVERIFY(pki.makeClientCert("lockedclient", "ca", "kilit-parola"));
    // Set before a window exists, so that saving and loading passphrases goes to the fake store.
    setCredentialStoreForTests(&store);
  }
  void cleanupTestCase() { setCredentialStoreForTests(nullptr); }
  void init() {
    fixture = std::make_unique<WindowFixture>();
    fixture->copyShippedCatalogue();
    // The store outlives the per-test fixture; without this a passphrase saved by one test would
    // reach the windows of the next.
    store.passwords.clear();
  }
  void cleanup() { fixture.reset(); }

  void ownAuthority() {
    DemoServerProcess server;
    QVERIFY2(server.start({"--tls-cert", pki.path("server.pem"), "--tls-key", pki.path("server.key")}),
             qPrintable(server.errorText()));
    auto w = fixture->makeWindow();
    login(*w, server);
    QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KAYNAK WS BİLGİSİ YANLIŞ."));
    const QString shown = w->txe_Response->toPlainText();
    QVERIFY2(shown.contains("sertifikası doğrulanamadı (bilinmeyen yayıncı): konu CN=server, yayıncı CN=OrvWS ca, "
                            "geçerlilik "),
             qPrintable(shown));
    QVERIFY2(shown.endsWith("Şirketinizin sertifika yetkilisi dosyasını Bağlantı ayarlarında seçin."),
             qPrintable(shown));
    // The explanation has to stay a single line, even though it joins the cause, the certificate's
    // details and the advice.
    QVERIFY(!shown.contains('\n'));

    fillNextDialog(pki.path("ca.pem"));
    w->btn_Baglanti->click();
    // Checked before the second login, so a failure there cannot come from the file choice having
    // been lost.
    QCOMPARE(QString::fromStdString(w->connectionForm().settings().caFile), pki.path("ca.pem"));
    login(*w, server);
    QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI GİRİŞİ YAPILDI."));

    // The run shows the phases of its exchange in the statistics tooltip, TLS included.
    const auto found = w->lsv_Servisler->findItems("sis_versiyon.json", Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    w->lsv_Servisler->setCurrentItem(found.first());
    w->btn_Calistir->click();
    const QString tip = w->lbl_ResponseBilgi->toolTip();
    for (const char *phase : {"Ad çözümleme: ", "Bağlantı: ", "TLS el sıkışması: ", "İstek gönderimi: ", "İlk bayt: ",
                              "Aktarım: ", "Toplam: "})
      QVERIFY2(tip.contains(QString::fromUtf8(phase)), qPrintable(tip));
    // The label alone would also be found beside a zero; the handshake must show a time that does
    // not print as 0.000.
    QVERIFY2(!tip.contains("TLS el sıkışması: 0.000 s"), qPrintable(tip));
    // One decimal sign: the tooltip's figures take the statistics line's point.
    const QRegularExpression figure(QStringLiteral("\\d[.,]\\d"));
    QVERIFY2(w->lbl_ResponseBilgi->text().contains(QStringLiteral(" saniye sürdü.")),
             qPrintable(w->lbl_ResponseBilgi->text()));
    // The pattern matches a digit, the sign and a digit, so index 1 is the sign: in "0.012" the
    // match is "0.0" and at(1) is the point. A text without figures would pass the loop unnoticed.
    for (const QString &text : {tip, w->lbl_ResponseBilgi->text()})
      for (const QRegularExpressionMatch &m : figure.globalMatch(text))
        QVERIFY2(m.captured().at(1) == '.', qPrintable(text));
  }

  void clientCertificateAndItsPassphrase() {
    DemoServerProcess server;
    QVERIFY2(server.start({"--tls-cert", pki.path("server.pem"), "--tls-key", pki.path("server.key"), "--tls-client-ca",
                           pki.path("ca.pem")}),
             qPrintable(server.errorText()));
    auto w = fixture->makeWindow();
    // Only the authority is given, with the certificate fields left empty. The server's
    // certificate is then accepted and the login fails for the lack of a client certificate, not
    // for an unknown issuer.
    fillNextDialog(pki.path("ca.pem"));
    w->btn_Baglanti->click();
    login(*w, server);
    QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KAYNAK WS BİLGİSİ YANLIŞ."));
    QVERIFY2(w->txe_Response->toPlainText().contains("bir istemci sertifikası istiyor"),
             qPrintable(w->txe_Response->toPlainText()));

    fillNextDialog(pki.path("ca.pem"), pki.path("lockedclient.pem"), pki.path("lockedclient.key"), "kilit-parola");
    w->btn_Baglanti->click();
    login(*w, server);
    QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI GİRİŞİ YAPILDI."));

    // Saved: the paths go to the file, the passphrase to the credential store only.
    w->btn_ParametreKaydet_clicked();
    const QByteArray file = readFileBytes(fixture->homeDir() + "/.orvwstester.conf");
    QVERIFY2(file.contains("istemcisertifikasi = " + pki.path("lockedclient.pem").toUtf8()), file.constData());
    // Searches the whole file, so the passphrase is caught under whatever key it might be written.
    QVERIFY(!file.contains("kilit-parola"));
    QCOMPARE(store.passwords[clientKeyPassphraseAccount], std::string("kilit-parola"));

    // A new window has them back and gets in with them.
    auto again = fixture->makeWindow();
    // Nothing was typed into this window: the path can only come from the saved file and the
    // passphrase from the store.
    QCOMPARE(again->connectionForm().values().clientKeyPassphrase, QStringLiteral("kilit-parola"));
    QCOMPARE(QString::fromStdString(again->connectionForm().settings().clientKeyFile), pki.path("lockedclient.key"));
    login(*again, server);
    QCOMPARE(again->lbl_ServisBilgiDurum->text(), QStringLiteral("KULLANICI GİRİŞİ YAPILDI."));
  }

  // "zamansiniri" holds the window's exchanges to its seconds, and stays through the dialog and a save.
  void timeLimitFromTheSettingsFile() {
    // Written before the window is made, so the window starts with the limit already in its
    // settings.
    QFile file(fixture->homeDir() + "/.orvwstester.conf");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Ayarlar]\nzamansiniri = 1\n\n");
    file.close();
    RawServer server([](const RawRequest &) {
      const std::string body = R"({"code": "200", "msg": "oturum-1"})";
      // The head promises the full 34 bytes of the body, but the body itself goes into drip. The
      // reply thus begins in time and is still unfinished after one second, which shows that the
      // limit covers the whole exchange and not just the wait for an answer.
      RawReply reply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"};
      reply.drip = body;
      return reply;
    });
    auto w = fixture->makeWindow();
    // Accepts the dialog without touching a field; a limit dropped on the way through it would
    // show in the login below.
    Dialogs::setNextDialogFiller([](QDialog &) { return int(QDialog::Accepted); });
    w->btn_Baglanti->click();
    w->txt_Adres->setText(QString::fromStdString(server.url("/")));
    w->txt_KullaniciAdi->setText("demo");
    w->btn_Login->click();
    QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("KAYNAK WS BİLGİSİ YANLIŞ."));
    QVERIFY2(w->txe_Response->toPlainText().contains("cevabını 1 saniye içinde bitirmedi"),
             qPrintable(w->txe_Response->toPlainText()));
    w->btn_ParametreKaydet_clicked();
    // The line breaks on both sides pin the whole line, so a value such as 10 would not match.
    QVERIFY(readFileBytes(fixture->homeDir() + "/.orvwstester.conf").contains("\nzamansiniri = 1\n"));
  }

  // The archive and documentation addresses: the build's shown while none is set, one typed in is
  // used and saved, an emptied field goes back to the build's.
  void addressesInTheDialog() {
    auto w = fixture->makeWindow();
    // Read while no address is set, as the reference for the fallback at the end of the test.
    const QString buildArchive = w->templateArchiveUrl();
    QString shownArchive, shownDoc;
    // Capturing by reference is fine here because the dialog opens and closes inside the click
    // below, while these locals are alive.
    Dialogs::setNextDialogFiller([&](QDialog &dialog) {
      auto &connection = static_cast<ConnectionDialog &>(dialog);
      shownArchive = connection.txt_SablonArsivi->text();
      shownDoc = connection.txt_DokumanAdresi->text();
      // The surrounding spaces are deliberate: the address in use and the saved one are compared
      // without them.
      connection.txt_SablonArsivi->setText(" http://sunucu.test/json.zip ");
      connection.txt_DokumanAdresi->setText("http://sunucu.test/dok/");
      return int(QDialog::Accepted);
    });
    w->btn_Baglanti->click();
    QCOMPARE(shownArchive, buildArchive);
    QVERIFY(!shownDoc.isEmpty());
    QVERIFY(w->currentDocumentationUrl().startsWith("http://sunucu.test/dok/"));
    QCOMPARE(w->templateArchiveUrl(), QString("http://sunucu.test/json.zip"));
    w->btn_ParametreKaydet->click();
    QFile file(w->settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QVERIFY2(saved.contains("sablonarsivi = http://sunucu.test/json.zip\n"), saved.constData());
    QVERIFY2(saved.contains("dokumanadresi = http://sunucu.test/dok/\n"), saved.constData());

    // Made after the save, so its addresses come from the settings file and not from the first
    // window's state.
    auto next = fixture->makeWindow();
    QCOMPARE(next->templateArchiveUrl(), QString("http://sunucu.test/json.zip"));
    Dialogs::setNextDialogFiller([&](QDialog &dialog) {
      auto &connection = static_cast<ConnectionDialog &>(dialog);
      shownArchive = connection.txt_SablonArsivi->text();
      // Only the archive field is emptied. The documentation address must survive, which shows
      // that each field falls back on its own.
      connection.txt_SablonArsivi->clear();
      return int(QDialog::Accepted);
    });
    next->btn_Baglanti->click();
    QCOMPARE(shownArchive, QString("http://sunucu.test/json.zip"));
    QCOMPARE(next->templateArchiveUrl(), buildArchive);
    QVERIFY(next->currentDocumentationUrl().startsWith("http://sunucu.test/dok/"));
  }

  void cancelledDialogChangesNothing() {
    auto w = fixture->makeWindow();
    Dialogs::setNextDialogFiller([](QDialog &dialog) {
      // Changes a field before rejecting, since a dialog left untouched could not tell a discarded
      // edit from an applied one.
      static_cast<ConnectionDialog &>(dialog).txt_CaDosyasi->setText("/başka/ca.pem");
      return int(QDialog::Rejected);
    });
    w->btn_Baglanti->click();
    // The fixture is new for this test and no authority was saved, so the unchanged value is the
    // empty string.
    QCOMPARE(w->connectionForm().settings().caFile, std::string());
  }

private:
  TestPki pki;
  // Registered by address for the whole run, and declared before fixture so that it is destroyed
  // after it.
  FakeCredentialStore store;
  std::unique_ptr<WindowFixture> fixture;
};

QTEST_MAIN(TestConnectionWindow)
#include "test_connection_window.moc"
