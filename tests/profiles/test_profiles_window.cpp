// The profile row of the window against two demo servers whose records differ: switching (fields,
// logout, colour, title), saving, the live question, and one service compared on both servers.
#include "app/feedback/dialogs.h"
#include "app/history/diffview.h"
#include "app/history/historypage.h"
#include "app/profiles/profilebar.h"
#include "app/profiles/profiledialogs.h"
#include "app/wstest.h"
#include "profiles/profilefile.h"
#include "profiles/profilesecrets.h"
#include "settings/credentialstore.h"
#include "tests/settings/fakecredentialstore.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/gui/windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {
void select(WindowUnderTest &w, const QString &text) {
  const auto found = w.lsv_Servisler->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  QVERIFY2(!found.isEmpty(), qPrintable(text));
  w.lsv_Servisler->setCurrentItem(found.first());
}

Profile profile(const std::string &name, const std::string &address, bool live = false,
                const std::string &colour = {}) {
  Profile p;
  p.name = name;
  p.address = address;
  p.userName = "demo";
  p.firmCode = "1";
  p.periodCode = "1";
  p.live = live;
  p.colour = colour;
  return p;
}

int indexOf(const WsTest &w, const QString &name) { return w.profileBar()->cmb_Profil->findData(name); }
} // namespace

class TestProfilesWindow : public QObject {
  Q_OBJECT

  DemoServerProcess demo;
  DemoServerProcess otherDemo; // --data-seed 7
  std::unique_ptr<WindowFixture> fixture;
  FakeCredentialStore store;

  std::string url(const DemoServerProcess &server) const { return server.baseUrl(); }
  void writeProfiles(const std::vector<Profile> &profiles) {
    writeProfilesFile(profilesFilePath(fixture->homeDir().toStdString()), profiles);
    for (const Profile &p : profiles)
      writeProfileSecret(store, p.name, ProfileSecret::Password, "demo");
  }

private slots:
  void initTestCase() {
    QVERIFY2(demo.start(), qPrintable(demo.errorText()));
    QVERIFY2(otherDemo.start({"--data-seed", "7"}), qPrintable(otherDemo.errorText()));
  }

  void init() {
    fixture = std::make_unique<WindowFixture>();
    fixture->copyShippedCatalogue();
    store = FakeCredentialStore();
    setCredentialStoreForTests(&store);
  }

  void cleanup() {
    setCredentialStoreForTests(nullptr);
    fixture.reset();
  }

  void switchingFillsFieldsAndMarksTheWindow() {
    writeProfiles({profile("Test", url(demo), false, "#1565c0"), profile("Canlı", url(otherDemo), true)});
    store.passwords[profileSecretAccount("Canlı", ProfileSecret::ApiKey)] = "anahtar";
    auto w = fixture->makeWindow();
    QCOMPARE(w->profileBar()->cmb_Profil->count(), 3);
    QCOMPARE(w->windowTitle(), QString("OrvWSTester"));
    QVERIFY(w->profileBar()->frm_ProfilBandi->isHidden());

    w->profileBar()->cmb_Profil_activated(indexOf(*w, "Canlı"));
    QCOMPARE(w->txt_Adres->text(), QString::fromStdString(url(otherDemo)));
    QCOMPARE(w->txt_KullaniciAdi->text(), QString("demo"));
    QCOMPARE(w->txt_Sifre->text(), QString("demo"));
    QCOMPARE(w->txt_ApiKey->text(), QString("anahtar"));
    QCOMPARE(w->txt_FirmaKodu->text(), QString("1"));
    QCOMPARE(w->windowTitle(), QString("OrvWSTester — Canlı"));
    QVERIFY(!w->profileBar()->frm_ProfilBandi->isHidden());
    QVERIFY(w->profileBar()->frm_ProfilBandi->styleSheet().contains("#d32f2f")); // live without a colour: red
    QVERIFY(!w->profileBar()->lbl_Canli->isHidden());

    w->profileBar()->cmb_Profil_activated(indexOf(*w, "Test"));
    QCOMPARE(w->txt_Adres->text(), QString::fromStdString(url(demo)));
    QCOMPARE(w->txt_ApiKey->text(), QString());
    QCOMPARE(w->windowTitle(), QString("OrvWSTester — Test"));
    QVERIFY(w->profileBar()->frm_ProfilBandi->styleSheet().contains("#1565c0"));
    QVERIFY(w->profileBar()->lbl_Canli->isHidden());

    // No profile: the marks go, the fields stay.
    w->profileBar()->cmb_Profil_activated(0);
    QCOMPARE(w->windowTitle(), QString("OrvWSTester"));
    QVERIFY(w->profileBar()->frm_ProfilBandi->isHidden());
    QCOMPARE(w->txt_Adres->text(), QString::fromStdString(url(demo)));
  }

  // The settings file holds the values in use; the profile that holds the same is marked at start.
  void startMarksTheProfileOfTheSettings() {
    writeProfiles({profile("Test", url(demo)), profile("Canlı", url(otherDemo), true)});
    QFile settings(fixture->homeDir() + "/.orvwstester.conf");
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(("[Ayarlar]\nwsadres = " + url(otherDemo) +
                    "\nkullaniciadi = demo\nfirmakodu = 1\ndonemkodu = 1\nfontsize = 12\nlang = tr\n\n")
                       .c_str());
    settings.close();
    auto w = fixture->makeWindow();
    QCOMPARE(w->profileBar()->cmb_Profil->currentIndex(), indexOf(*w, "Canlı"));
    QCOMPARE(w->windowTitle(), QString("OrvWSTester — Canlı"));
    QVERIFY(!w->profileBar()->lbl_Canli->isHidden());
  }

  void switchingLogsOutAfterAsking() {
    writeProfiles({profile("Test", url(demo)), profile("Diğer", url(otherDemo))});
    auto w = fixture->makeWindow();
    w->profileBar()->cmb_Profil_activated(indexOf(*w, "Test"));
    w->btn_Login_clicked();
    QVERIFY(w->sessionId() && !w->sessionId()->isEmpty());
    const QString session = *w->sessionId();

    Dialogs::clearShown();
    Dialogs::setNextAnswer(QMessageBox::No);
    w->profileBar()->cmb_Profil_activated(indexOf(*w, "Diğer"));
    QCOMPARE(Dialogs::shown().size(), std::size_t(1));
    QVERIFY(Dialogs::shown().front().text.contains("Diğer"));
    QCOMPARE(w->sessionId(), std::optional<QString>(session));
    QCOMPARE(w->txt_Adres->text(), QString::fromStdString(url(demo)));
    QCOMPARE(w->profileBar()->cmb_Profil->currentIndex(), indexOf(*w, "Test"));

    Dialogs::setNextAnswer(QMessageBox::Yes);
    w->profileBar()->cmb_Profil_activated(indexOf(*w, "Diğer"));
    QVERIFY(!w->sessionId());
    QVERIFY(QString::fromStdString(demo.lastRequest("/sis/json")).contains("logout"));
    QCOMPARE(w->txt_Adres->text(), QString::fromStdString(url(otherDemo)));
    QCOMPARE(w->windowTitle(), QString("OrvWSTester — Diğer"));
  }

  // After the switch the status line says that the session is over and how to open the next one, and
  // the last reply stays in view until the next run, whether the server confirmed the logout or not.
  void switchingSaysWhatHappenedAndKeepsTheReply_data() {
    QTest::addColumn<bool>("serverReached");
    QTest::newRow("logout confirmed") << true;
    QTest::newRow("server gone") << false;
  }

  void switchingSaysWhatHappenedAndKeepsTheReply() {
    QFETCH(bool, serverReached);
    writeProfiles({profile("Test", url(demo)), profile("Demo sunucusu", url(otherDemo))});
    auto w = fixture->makeWindow();
    w->profileBar()->cmb_Profil_activated(indexOf(*w, "Test"));
    w->btn_Login_clicked();
    QVERIFY(w->sessionId() && !w->sessionId()->isEmpty());
    select(*w, "scf_carikart_listele.json");
    w->btn_Calistir_clicked();
    const QString reply = w->txe_Response->toPlainText();
    QVERIFY2(reply.contains("'code'"), qPrintable(reply.left(300)));
    if (!serverReached)
      w->txt_Adres->setText("http://127.0.0.1:1/");

    Dialogs::setNextAnswer(QMessageBox::Yes);
    w->profileBar()->cmb_Profil_activated(indexOf(*w, "Demo sunucusu"));
    QVERIFY(!w->sessionId());
    QCOMPARE(w->lbl_ServisBilgiDurum->text(),
             QStringLiteral("Oturum kapatıldı. Demo sunucusu profiline Giriş ile bağlanabilirsiniz."));
    QCOMPARE(w->txe_Response->toPlainText(), reply);
  }

  void saveAsProfileKeepsTheSecretOutOfTheFile() {
    auto w = fixture->makeWindow();
    w->txt_Adres->setText(QString::fromStdString(url(demo)));
    w->txt_KullaniciAdi->setText("demo");
    w->txt_Sifre->setText("parola-çok-gizli");
    w->txt_FirmaKodu->setText("1");
    w->txt_DonemKodu->setText("2");
    Dialogs::setNextDialogFiller([](QDialog &dialog) {
      dialog.findChild<QLineEdit *>("txt_ProfilAdi")->setText("Müşteri canlı");
      dialog.findChild<QCheckBox *>("chk_Canli")->setChecked(true);
      return int(QDialog::Accepted);
    });
    w->profileBar()->btn_ProfilKaydet_clicked();
    const std::string file = profilesFilePath(fixture->homeDir().toStdString());
    const ProfilesRead read = readProfilesFile(file);
    QCOMPARE(read.profiles.size(), std::size_t(1));
    QCOMPARE(read.profiles.front().name, std::string("Müşteri canlı"));
    QCOMPARE(read.profiles.front().periodCode, std::string("2"));
    QVERIFY(read.profiles.front().live);
    QFile raw(QString::fromStdString(file));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(!raw.readAll().contains("parola-çok-gizli"));
    QCOMPARE(store.passwords[profileSecretAccount("Müşteri canlı", ProfileSecret::Password)],
             std::string("parola-çok-gizli"));
    QCOMPARE(w->windowTitle(), QString("OrvWSTester — Müşteri canlı"));

    Dialogs::setNextDialogFiller([](QDialog &dialog) {
      dialog.findChild<QLineEdit *>("txt_ProfilAdi")->setText("Müşteri B");
      return int(QDialog::Accepted);
    });
    w->profileBar()->btn_ProfilAdDegistir_clicked();
    QCOMPARE(w->windowTitle(), QString("OrvWSTester — Müşteri B"));
    QCOMPARE(store.passwords[profileSecretAccount("Müşteri B", ProfileSecret::Password)],
             std::string("parola-çok-gizli"));

    Dialogs::setNextAnswer(QMessageBox::Yes);
    w->profileBar()->btn_ProfilSil_clicked();
    QVERIFY(readProfilesFile(file).profiles.empty());
    QVERIFY(store.passwords.empty());
    QCOMPARE(w->windowTitle(), QString("OrvWSTester"));
  }

  void saveRefusesAPasswordInTheAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("masked");
    QTest::newRow("user and password") << "http://demo:SECRET@127.0.0.1:1/"
                                       << "http://demo:***@127.0.0.1:1/";
    QTest::newRow("with a path") << "https://demo:SECRET@erp.example.com/ws/"
                                 << "https://demo:***@erp.example.com/ws/";
  }

  void saveRefusesAPasswordInTheAddress() {
    QFETCH(QString, address);
    QFETCH(QString, masked);
    auto w = fixture->makeWindow();
    w->txt_Adres->setText(address);
    Dialogs::clearShown();
    Dialogs::setNextDialogFiller([](QDialog &dialog) {
      dialog.findChild<QLineEdit *>("txt_ProfilAdi")->setText("Parolalı");
      return int(QDialog::Accepted);
    });
    w->profileBar()->btn_ProfilKaydet_clicked();
    QCOMPARE(Dialogs::shown().size(), std::size_t(2)); // the name, then the warning
    const QString text = Dialogs::shown().back().text;
    QVERIFY2(text.contains("Adreste parola var") && text.contains(masked) && !text.contains("SECRET"),
             qPrintable(text));
    QVERIFY(!QFile::exists(QString::fromStdString(profilesFilePath(fixture->homeDir().toStdString()))));
    QCOMPARE(w->profileBar()->cmb_Profil->count(), 1);
  }

  // A profile file that others can write is not read; the window says so in Turkish, with what to do,
  // and saving says it again rather than replacing the file.
  void fileWritableByOthersIsSaid() {
    writeProfiles({profile("Test", url(demo))});
    const QString file = QString::fromStdString(profilesFilePath(fixture->homeDir().toStdString()));
    QVERIFY(QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteGroup));
    auto w = fixture->makeWindow();
    QCOMPARE(w->profileBar()->cmb_Profil->count(), 1);
    QVERIFY2(w->lbl_ServisBilgiDurum->text().contains("Profil dosyası başkalarınca da yazılabilir") &&
                 w->lbl_ServisBilgiDurum->text().contains("chmod 600 " + file),
             qPrintable(w->lbl_ServisBilgiDurum->text()));

    w->txt_Adres->setText(QString::fromStdString(url(demo)));
    Dialogs::clearShown();
    Dialogs::setNextDialogFiller([](QDialog &dialog) {
      dialog.findChild<QLineEdit *>("txt_ProfilAdi")->setText("Yeni");
      return int(QDialog::Accepted);
    });
    w->profileBar()->btn_ProfilKaydet_clicked();
    QCOMPARE(Dialogs::shown().size(), std::size_t(2)); // the name, then the warning
    QVERIFY2(Dialogs::shown().back().text.contains("Profil kaydedilemedi: Profil dosyası başkalarınca"),
             qPrintable(Dialogs::shown().back().text));
    QCOMPARE(readProfilesFile(file.toStdString()).usable, false);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(readProfilesFile(file.toStdString()).profiles.size(), std::size_t(1)); // Test alone, as it was
  }

  void liveQuestion_data() {
    QTest::addColumn<QString>("service");
    QTest::addColumn<bool>("live");
    QTest::addColumn<int>("answer"); // 0: none queued (Escape)
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("ran");
    QTest::newRow("deleting on live, no") << "scf_carikart_sil.json" << true << int(QMessageBox::No) << true << false;
    QTest::newRow("deleting on live, Escape") << "scf_carikart_sil.json" << true << 0 << true << false;
    QTest::newRow("deleting on live, yes") << "scf_carikart_sil.json" << true << int(QMessageBox::Yes) << true << true;
    QTest::newRow("saving on live, no") << "scf_stokkart_kaydet.json" << true << int(QMessageBox::No) << true << false;
    QTest::newRow("listing on live") << "scf_carikart_listele.json" << true << 0 << false << true;
    QTest::newRow("deleting on test") << "scf_carikart_sil.json" << false << 0 << false << true;
  }

  void liveQuestion() {
    QFETCH(QString, service);
    QFETCH(bool, live);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, ran);
    writeProfiles({profile("Sunucu", url(demo), live)});
    auto w = fixture->makeWindow();
    w->profileBar()->cmb_Profil_activated(indexOf(*w, "Sunucu"));
    w->btn_Login_clicked();
    QVERIFY(w->sessionId());
    select(*w, service);
    w->txt_WsAdres->clear();
    Dialogs::clearShown();
    bool defaultIsNo = false;
    if (asked)
      Dialogs::inspectNextBox(
          [&](QMessageBox &box) { defaultIsNo = box.defaultButton() == box.button(QMessageBox::No); });
    if (answer != 0)
      Dialogs::setNextAnswer(QMessageBox::StandardButton(answer));
    w->btn_Calistir_clicked();
    const bool questionShown = !Dialogs::shown().empty() && Dialogs::shown().front().title == "Canlı sunucu";
    QCOMPARE(questionShown, asked);
    if (asked) {
      QVERIFY(defaultIsNo);
      QVERIFY(Dialogs::shown().front().text.contains(service));
      QVERIFY(Dialogs::shown().front().text.contains("Sunucu"));
      QVERIFY(Dialogs::shown().front().text.contains(QString::fromStdString(url(demo))));
    }
    QCOMPARE(!w->txt_WsAdres->text().isEmpty(), ran);
  }

  void liveAddressTypedByHandIsAskedToo() {
    writeProfiles({profile("Canlı", url(demo), true)});
    auto w = fixture->makeWindow();
    w->txt_Adres->setText(QString::fromStdString(url(demo)));
    w->txt_KullaniciAdi->setText("demo");
    w->txt_Sifre->setText("demo");
    w->btn_Login_clicked();
    select(*w, "scf_carikart_sil.json");
    Dialogs::clearShown();
    Dialogs::setNextAnswer(QMessageBox::No);
    w->btn_Calistir_clicked();
    QCOMPARE(Dialogs::shown().size(), std::size_t(1));
    QCOMPARE(Dialogs::shown().front().title, QString("Canlı sunucu"));
  }

  // With no profile chosen, the address field names the live server however it is spelt; what is
  // judged is the editor's text, which is what the run sends.
  void liveAddressSpeltOtherwiseIsAsked_data() {
    QTest::addColumn<QString>("address"); // %1: the live server's port
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("edited"); // the editor's text instead of the template's; empty: as loaded
    QTest::addColumn<bool>("asked");
    const QString deleting = "{\"session_id\": \"{session_id}\", \"scf_carikart_sil\": {\"key\": {\"kodu\": \"C1\"}}}";
    QTest::newRow("LOCALHOST") << "http://LOCALHOST:%1/"
                               << "scf_carikart_sil.json"
                               << "" << true;
    QTest::newRow("[::1]") << "http://[::1]:%1/"
                           << "scf_carikart_sil.json"
                           << "" << true;
    QTest::newRow("port with a zero, no trailing slash") << "http://127.0.0.1:0%1"
                                                         << "scf_carikart_sil.json"
                                                         << "" << true;
    QTest::newRow("a listing edited to delete") << "http://127.0.0.1:%1/"
                                                << "scf_carikart_listele.json" << deleting << true;
    QTest::newRow("a listing") << "http://LOCALHOST:%1/"
                               << "scf_carikart_listele.json"
                               << "" << false;
    QTest::newRow("another port is another server") << "http://127.0.0.1:1/"
                                                    << "scf_carikart_sil.json"
                                                    << "" << false;
  }

  void liveAddressSpeltOtherwiseIsAsked() {
    QFETCH(QString, address);
    QFETCH(QString, service);
    QFETCH(QString, edited);
    QFETCH(bool, asked);
    writeProfiles({profile("Canlı", url(demo), true)});
    auto w = fixture->makeWindow();
    QCOMPARE(w->profileBar()->cmb_Profil->currentIndex(), 0); // (profil yok)
    w->txt_Adres->setText(QString::fromStdString(url(demo)));
    w->txt_KullaniciAdi->setText("demo");
    w->txt_Sifre->setText("demo");
    w->btn_Login_clicked();
    QVERIFY(w->sessionId());
    w->txt_Adres->setText(address.arg(demo.port()));
    select(*w, service);
    if (!edited.isEmpty())
      w->txe_Input->setPlainText(edited);
    w->txt_WsAdres->clear();
    Dialogs::clearShown();
    Dialogs::setNextAnswer(QMessageBox::No);
    w->btn_Calistir_clicked();
    const bool questionShown = !Dialogs::shown().empty() && Dialogs::shown().front().title == "Canlı sunucu";
    QCOMPARE(questionShown, asked);
    if (asked) {
      QVERIFY(Dialogs::shown().front().text.contains("Canlı"));
      QVERIFY(Dialogs::shown().front().text.contains("sil"));
    }
    QCOMPARE(w->txt_WsAdres->text().isEmpty(), asked); // answered no: not run
  }

  void oneServiceOnTwoServers_data() {
    QTest::addColumn<bool>("sameServer");
    QTest::newRow("records differ") << false;
    QTest::newRow("same server") << true;
  }

  void oneServiceOnTwoServers() {
    QFETCH(bool, sameServer);
    writeProfiles({profile("A", url(demo)), profile("B", url(sameServer ? demo : otherDemo))});
    auto w = fixture->makeWindow();
    w->profileBar()->cmb_Profil_activated(indexOf(*w, "A"));
    select(*w, "scf_carikart_listele.json");
    Dialogs::setNextDialogFiller([](QDialog &dialog) {
      auto *choice = dialog.findChild<QComboBox *>("cmb_IkinciProfil");
      choice->setCurrentText("B");
      return int(QDialog::Accepted);
    });
    w->profileBar()->btn_IkiSunucu_clicked();
    HistoryPage *page = w->historyPage();
    QCOMPARE(w->tab_Genel->currentWidget(), static_cast<QWidget *>(page));
    if (sameServer) {
      QCOMPARE(page->lbl_GecmisBilgi->text(), QString("Cevaplar aynı."));
    } else {
      QVERIFY(!page->txe_Fark->differenceBlocks().empty());
      QVERIFY2(page->txe_Fark->toPlainText().contains("- "), qPrintable(page->txe_Fark->toPlainText().left(400)));
    }
    QVERIFY(page->lbl_FarkBaslik->text().contains("A ("));
    QVERIFY(page->lbl_FarkBaslik->text().contains("B ("));
    // The window's own session was never opened or touched.
    QVERIFY(!w->sessionId());

    page->waitForRecording();
    HistoryStore history(HistoryStore::defaultFile(std::filesystem::path(WsTest::userDataFolder().toStdString())));
    QStringList profiles;
    for (const RunSummary &run : history.list("scf_carikart_listele"))
      profiles << QString::fromStdString(run.profile.value_or("-"));
    profiles.sort();
    QCOMPARE(profiles, (QStringList{"A", "B"}));
  }
};

QTEST_MAIN(TestProfilesWindow)
#include "test_profiles_window.moc"
