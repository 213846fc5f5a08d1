// Load at construction and the save button, with an in-memory credential store.
#include "app/feedback/dialogs.h"
#include "app/wstest.h"
#include "settings/credentialstore.h"
#include "tests/settings/fakecredentialstore.h"
#include "tests/support/core/cerrcapture.h"
#include "tests/support/core/testfolders.h"
#include "tests/support/gui/windowfixture.h"

#include <QDir>
#include <QFile>
#include <QSplashScreen>
#include <QtTest>

#include <iostream>
#include <sstream>

namespace {
// Base text for the data rows, which change one line of a copy with replace(). The search text
// must match to the byte: if it does not, replace() changes nothing and the row tests the complete
// file instead. There is no sifre line here, so a password that appears after loading this text
// came from the store.
const QByteArray completeFile = "[Ayarlar]\n"
                                "wsadres = http://h:8420/\n"
                                "kullaniciadi = ali\n"
                                "firmakodu = 7\n"
                                "donemkodu = 3\n"
                                "fontsize = 12\n"
                                "lang = en\n"
                                "\n";

// Gives an empty string both for a missing splash screen and for an empty message, so the failure
// tests that compare with QString() accept either.
QString splashText(const WsTest &w) { return w.splashScreen() ? w.splashScreen()->message() : QString(); }
} // namespace

// QTest::addColumn and QFETCH carry the enum through Qt's meta-type system. The macro has to stand
// at global scope and before the first use in storeFailureKinds_data().
Q_DECLARE_METATYPE(CredentialFailure)

class TestSettingsWindow : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void load_data();
  void load();
  void saveWritesFileAndStore();
  void saveFailure_data();
  void saveFailure();
  void saveWithoutStore();
  void storeFailureKinds_data();
  void storeFailureKinds();
  void noteBeforeThePrompt_data();
  void noteBeforeThePrompt();
  void passwordLookupAtStart_data();
  void passwordLookupAtStart();
  void passwordAccountIsTrimmedName();
  void lateAnswerAtStart_data();
  void lateAnswerAtStart();

private:
  std::unique_ptr<WindowFixture> fixture;
  // init() hands out the address of this member, so it is reset by assignment and never replaced
  // by another object.
  FakeCredentialStore store;
  // Usable only between init() and cleanup(), because it reads through fixture.
  QString configPath() const { return fixture->homeDir() + QStringLiteral("/.orvwstester.conf"); }
};

// Qt Test calls this before each test function and again before each data row, so no row sees the
// files or passwords of the one before.
void TestSettingsWindow::init() {
  fixture = std::make_unique<WindowFixture>();
  // Besides passwords and failure flags, this drops the onWrite callback that
  // noteBeforeThePrompt() sets. That callback refers to locals of a function that has already
  // returned, so it must not survive into the next test.
  store = FakeCredentialStore();
  setCredentialStoreForTests(&store);
}

// Runs after a failed check too. The windows are locals of the test functions, so they are gone
// before the store is unhooked and the fixture destroyed.
void TestSettingsWindow::cleanup() {
  setCredentialStoreForTests(nullptr);
  fixture.reset();
}

// The expected fields pin down how far loading gets before a fault. Address, name and password are
// kept when a later value is bad, while firm, period and font size take effect together or not at
// all. A font size of 14 means that none was loaded.
void TestSettingsWindow::load_data() {
  QTest::addColumn<QByteArray>("file"); // null: no file at all
  QTest::addColumn<bool>("storeFails");
  QTest::addColumn<QStringList>("fields"); // address, user name, password, firm, period
  QTest::addColumn<int>("fontSize");

  // The third entry, gizli, is not in the file: load() puts it in the store under ali.
  const QStringList allFields{"http://h:8420/", "ali", "gizli", "7", "3"};
  // Firm and period are blank here although the file may hold good values for them. With only
  // fontsize missing, for instance, the 7 and the 3 are dropped as well.
  const QStringList firstThree{"http://h:8420/", "ali", "gizli", "", ""};
  const QStringList none{"", "", "", "", ""};

  // A default QByteArray is null, and load() tests isNull(), so no file is written. An empty but
  // non-null array would create an empty file, which is another case.
  QTest::newRow("no file") << QByteArray() << false << none << 14;
  QTest::newRow("complete") << completeFile << false << allFields << 12;
  QTest::newRow("fontsize missing") << QByteArray(completeFile).replace("fontsize = 12\n", "") << false << firstThree
                                    << 14;
  // The store holds gizli for the same user, so eski shows that a password in the file wins over
  // the stored one.
  QTest::newRow("old sifre line")
      << QByteArray(completeFile).replace("kullaniciadi = ali\n", "kullaniciadi = ali\nsifre = eski\n") << false
      << QStringList{"http://h:8420/", "ali", "eski", "7", "3"} << 12;
  // A single percent sign that starts neither %% nor a %(name)s reference makes the value
  // unreadable. Loading ends there: the store is not used as a fallback, and the good firm, period
  // and size lines after it are not applied.
  QTest::newRow("unreadable sifre stops")
      << QByteArray(completeFile).replace("kullaniciadi = ali\n", "kullaniciadi = ali\nsifre = 5%\n") << false
      << QStringList{"http://h:8420/", "ali", "", "", ""} << 14;
  // Unlike an unreadable sifre line, a failing store costs only the password; firm, period and
  // size still load.
  QTest::newRow("store fails") << completeFile << true << QStringList{"http://h:8420/", "ali", "", "7", "3"} << 12;
  // Covers a colon as separator, keys in capitals and comments with # and ;. The indented comment
  // after firmakodu must not be joined to the value, so the firm stays 7. The indented en does
  // continue the lang value, which changes no expected field.
  QTest::newRow("comments, colons, continuation")
      << QByteArray("# saved by hand\n[Ayarlar]\n; connection\nwsadres: http://h:8420/\nKULLANICIADI: ali\n"
                    "firmakodu = 7\n  # still the firm\ndonemkodu = 3\nfontsize = 12\nlang = tr\n  en\n")
      << false << allFields << 12;
  // The font size is found only in [DEFAULT] and still counts as 12, while the firm is in both
  // sections and the 7 from [Ayarlar] beats the 9.
  QTest::newRow("DEFAULT section")
      << QByteArray("[DEFAULT]\nfontsize = 12\nfirmakodu = 9\n[Ayarlar]\nwsadres = http://h:8420/\n"
                    "kullaniciadi = ali\nfirmakodu = 7\ndonemkodu = 3\n")
      << false << allFields << 12;
  QTest::newRow("good references")
      << QByteArray("[Ayarlar]\nhost = h:8420\nwsadres = http://%(HOST)s/a%%20b/\nkullaniciadi = ali\n"
                    "firmakodu = 7\ndonemkodu = %(firmakodu)s\nfontsize = 12\n")
      << false << QStringList{"http://h:8420/a%20b/", "ali", "gizli", "7", "7"} << 12;
  // No key yok exists, so the fault shows when the firm is read, after address, name and password
  // are already in their fields.
  QTest::newRow("bad reference") << QByteArray(completeFile).replace("firmakodu = 7", "firmakodu = %(yok)s") << false
                                 << firstThree << 14;
  // The same address as in the good references row, but with the percent sign not doubled. The
  // address is the first value read, so nothing is filled in.
  QTest::newRow("bad percent in address")
      << QByteArray(completeFile).replace("8420/", "8420/a%20b/") << false << none << 14;
  // The first wsadres line is good and comes before the repeated one, yet the address stays blank:
  // a repeated key rejects the whole file, not just what follows it.
  QTest::newRow("repeated key") << QByteArray(completeFile).replace("lang = en", "lang = en\nwsadres = x") << false
                                << none << 14;
  QTest::newRow("fontsize not a whole number")
      << QByteArray(completeFile).replace("= 12", "= 12.5") << false << firstThree << 14;
  QTest::newRow("keys in other case")
      << QByteArray("[Ayarlar]\nWSADRES = http://h:8420/\nKullaniciAdi = ali\nFirmaKodu = 7\nDONEMKODU = 3\n"
                    "FontSize = 12\n")
      << false << allFields << 12;
}

void TestSettingsWindow::load() {
  QFETCH(QByteArray, file);
  QFETCH(bool, storeFails);
  QFETCH(QStringList, fields);
  QFETCH(int, fontSize);
  if (!file.isNull())
    QVERIFY(writeFile(configPath(), file));
  // The store is prepared before makeWindow() because the window asks for the password while it is
  // being constructed.
  store.passwords["ali"] = "gizli";
  store.failing = storeFails;

  // Has to exist before the window does, since loading happens during construction and its output
  // would otherwise be missed.
  CerrCapture errors;
  const auto w = fixture->makeWindow();
  QCOMPARE(w->settingsFile(), configPath());
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // separate macro arguments.
  QCOMPARE((QStringList{w->txt_Adres->text(), w->txt_KullaniciAdi->text(), w->txt_Sifre->text(),
                        w->txt_FirmaKodu->text(), w->txt_DonemKodu->text()}),
           fields);
  QCOMPARE(w->fontSize(), fontSize);
  QCOMPARE(w->cmb_Font->currentText(), QString::number(fontSize));
  QCOMPARE(w->cmb_Lang->currentIndex(), 0); // the stored language is not restored
  QVERIFY(Dialogs::shown().empty());
  QCOMPARE(errors.text(), QString()); // loading never reports anything
}

void TestSettingsWindow::saveWritesFileAndStore() {
  // The old file has a plain sifre line and lacks several keys, so the save has to remove one key
  // and add others, not only change values.
  QVERIFY(writeFile(configPath(), "[Ayarlar]\nwsadres = eski\nkullaniciadi = ali\nsifre = acik\nfirmakodu = 1\n"));
  const auto w = fixture->makeWindow();
  w->txt_Adres->setText("http://h:8420/a%20b/");
  w->txt_KullaniciAdi->setText("veli");
  // Percent, equals and colon all have a meaning in the settings file; the store must receive them
  // unchanged.
  w->txt_Sifre->setText("p%ss=w:rd");
  w->txt_FirmaKodu->setText("7");
  w->txt_DonemKodu->setText("");
  w->cmb_Font->setCurrentText("16");
  w->cmb_Lang->setCurrentText("en");
  w->btn_ParametreKaydet->click();

  QCOMPARE(splashText(*w), QStringLiteral("Parametre kaydedildi!"));
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("Ayarlar kaydedildi: ~/.orvwstester.conf"));
  QCOMPARE(w->lbl_ServisBilgiDurum->styleSheet(), QStringLiteral("color: green"));
  // Comparing the whole map also proves that no entry for ali was made, although the window
  // started with that name and its password from the file.
  QCOMPARE(store.passwords, (std::map<std::string, std::string>{{"veli", "p%ss=w:rd"}}));
  // Compared byte for byte, so key order and the closing blank line count. The percent sign in the
  // address is doubled so that loading turns it back into one, the sifre line is gone, and the
  // empty period is written as an empty value, not left out.
  QCOMPARE(readFileBytes(configPath()), QByteArray("[Ayarlar]\n"
                                                   "wsadres = http://h:8420/a%%20b/\n"
                                                   "kullaniciadi = veli\n"
                                                   "firmakodu = 7\n"
                                                   "donemkodu = \n"
                                                   "fontsize = 16\n"
                                                   "lang = en\n"
                                                   "sertifikayetkilisi = \n"
                                                   "istemcisertifikasi = \n"
                                                   "istemcianahtari = \n"
                                                   "cevapsiniri = 512\n"
                                                   "\n"));
  // QDir::Hidden is needed because the settings file's name starts with a dot. A temporary file
  // left behind by the save would show up here.
  QCOMPARE(QDir(fixture->homeDir()).entryList(QDir::Files | QDir::Hidden), QStringList{".orvwstester.conf"});
}

void TestSettingsWindow::saveFailure_data() {
  QTest::addColumn<QString>("setup");
  QTest::addColumn<QString>("trace");
  QTest::addColumn<QString>("status");
  QTest::newRow("settings path is a folder") << "folder"
                                             << "Cannot replace"
                                             << "Ayarlar kaydedilemedi: ~/.orvwstester.conf";
  QTest::newRow("home folder missing") << "no home"
                                       << "Cannot write"
                                       << "Ayarlar kaydedilemedi: ~/missing/.orvwstester.conf";
}

void TestSettingsWindow::saveFailure() {
  QFETCH(QString, setup);
  QFETCH(QString, trace);
  QFETCH(QString, status);
  std::unique_ptr<WindowUnderTest> w;
  // A folder in place of the settings file blocks only the last step: new content can be written
  // beside it but cannot take its place, hence the trace Cannot replace.
  if (setup == "folder") {
    QVERIFY(QDir(fixture->homeDir()).mkdir(".orvwstester.conf"));
    w = fixture->makeWindow();
  } else if (setup == "no home") {
    // The window fixes its settings path when it is built, so HOME points to the missing folder
    // only for that moment. It is set back before the save, which is why the status shows the path
    // as ~/missing/.orvwstester.conf.
    qputenv("HOME", (fixture->homeDir() + "/missing").toUtf8());
    w = fixture->makeWindow();
    qputenv("HOME", fixture->homeDir().toUtf8());
  }
  w->txt_Adres->setText("http://yeni/");
  w->txt_KullaniciAdi->setText("ali");

  CerrCapture errors;
  w->btn_ParametreKaydet->click();
  QCOMPARE(splashText(*w), QString());
  QVERIFY(Dialogs::shown().empty());
  QVERIFY2(errors.text().contains(trace), qPrintable(errors.text()));
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), status);
  QCOMPARE(w->lbl_ServisBilgiDurum->styleSheet(), QStringLiteral("color: red"));

  // A failed save must leave the surroundings as they were: the folder is not removed, and the
  // missing home folder is not created.
  if (setup == "folder")
    QVERIFY(QFileInfo(configPath()).isDir());
  else
    QVERIFY(!QFileInfo::exists(fixture->homeDir() + "/missing"));
  // The list keeps only names that contain .new, so it is empty when the failed replacement has
  // left no half-finished file behind.
  QCOMPARE(QDir(fixture->homeDir()).entryList(QDir::Files | QDir::Hidden).filter(".new"), QStringList());
}

void TestSettingsWindow::saveWithoutStore() {
  QVERIFY(writeFile(configPath(), completeFile));
  const auto w = fixture->makeWindow();
  // Set after the window is built, so the lookup at start succeeds in asking and only the write
  // during the save fails.
  store.failing = true;
  w->txt_Adres->setText("http://yeni/");
  w->txt_KullaniciAdi->setText("ali");
  w->txt_Sifre->setText("gizli-parola");
  w->txt_FirmaKodu->setText("9");
  w->cmb_Font->setCurrentText("16");

  CerrCapture errors;
  w->btn_ParametreKaydet->click();
  QCOMPARE(splashText(*w), QString());
  QVERIFY(Dialogs::shown().empty());
  QVERIFY2(errors.text().contains("fake store: locked"), qPrintable(errors.text()));
  QCOMPARE(w->lbl_ServisBilgiDurum->text(),
           QStringLiteral("Parola saklanamadı: sistemin parola deposu yanıt vermiyor; diğer ayarlar kaydedildi."));
  QCOMPARE(w->lbl_ServisBilgiDurum->styleSheet(), QStringLiteral("color: red"));
  const QByteArray written = readFileBytes(configPath());
  // When the store refuses the password, it must not end up in the settings file instead, neither
  // as a value nor as a sifre line.
  QVERIFY(!written.contains("gizli-parola"));
  QVERIFY(!written.contains("sifre"));

  // Everything but the password comes back.
  store.failing = false;
  // The store works again for this second window, so the empty password field means that the
  // password was never stored, not that it could not be fetched.
  const auto again = fixture->makeWindow();
  QCOMPARE(again->txt_Adres->text(), QStringLiteral("http://yeni/"));
  QCOMPARE(again->txt_FirmaKodu->text(), QStringLiteral("9"));
  QCOMPARE(again->fontSize(), 16);
  QCOMPARE(again->txt_Sifre->text(), QString());
}

// A prompt the user cancelled, a store that never answers and any other failure each say their own
// reason; the rest of the settings is saved in every case.
void TestSettingsWindow::storeFailureKinds_data() {
  QTest::addColumn<CredentialFailure>("failure");
  QTest::addColumn<QString>("status");
  QTest::newRow("no answer") << CredentialFailure::NoAnswer
                             << QStringLiteral("Parola saklanamadı: sistemin parola deposu yanıt vermiyor; "
                                               "diğer ayarlar kaydedildi.");
  QTest::newRow("prompt cancelled") << CredentialFailure::Refused
                                    << QStringLiteral("Parola saklanmadı: parola deposunun sorusu iptal edildi ya "
                                                      "da erişim verilmedi; diğer ayarlar kaydedildi.");
  QTest::newRow("other failure") << CredentialFailure::Other
                                 << QStringLiteral("Parola saklanamadı: sistemin parola deposu hata bildirdi; "
                                                   "diğer ayarlar kaydedildi.");
}

void TestSettingsWindow::storeFailureKinds() {
  QFETCH(CredentialFailure, failure);
  QFETCH(QString, status);
  const auto w = fixture->makeWindow();
  store.failing = true;
  store.failure = failure;
  w->txt_Adres->setText("http://yeni/");
  w->txt_KullaniciAdi->setText("ali");
  w->txt_Sifre->setText("p");
  CerrCapture errors;
  w->btn_ParametreKaydet->click();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), status);
  QCOMPARE(w->lbl_ServisBilgiDurum->styleSheet(), QStringLiteral("color: red"));
  QVERIFY2(errors.text().contains("fake store: locked"), qPrintable(errors.text()));
  // The address reaches the file even though the store failed, which is what the second half of
  // each status text promises.
  QVERIFY(readFileBytes(configPath()).contains("wsadres = http://yeni/"));
}

// Where the system may put a prompt of its own before the user, the status line says so before the
// store is asked, until a password has been taken; afterwards the note is gone: the line says where
// the settings went.
void TestSettingsWindow::noteBeforeThePrompt_data() {
  QTest::addColumn<bool>("asksUser");
  QTest::addColumn<bool>("failing");
  // The two saves differ only once a password has been taken: the first row expects the note and
  // then none, while a cancelled prompt leaves it due again at the second save.
  QTest::addColumn<QList<bool>>("noteAtWrite"); // for each of two saves
  QTest::newRow("store may ask, takes the password") << true << false << QList<bool>{true, false};
  QTest::newRow("store may ask, prompt cancelled") << true << true << QList<bool>{true, true};
  QTest::newRow("store never asks") << false << false << QList<bool>{false, false};
}

void TestSettingsWindow::noteBeforeThePrompt() {
  QFETCH(bool, asksUser);
  QFETCH(bool, failing);
  QFETCH(QList<bool>, noteAtWrite);
  const QString note = QStringLiteral("Parola sistemin parola deposuna kaydediliyor; sistem bir anahtarlık "
                                      "oluşturmanızı ya da açmanızı isteyebilir.");
  const auto w = fixture->makeWindow();
  store.asksUser = asksUser;
  store.failing = failing;
  store.failure = CredentialFailure::Refused;
  QStringList statusAtWrite;
  // Runs inside the store's write, so it records what the user would be reading while a system
  // prompt is open. After the click the label already holds the result of the save. The lambda
  // refers to w and statusAtWrite, which live until this function returns.
  store.onWrite = [&] { statusAtWrite << w->lbl_ServisBilgiDurum->text(); };
  w->txt_Adres->setText("http://h/");
  w->txt_KullaniciAdi->setText("ali");
  w->txt_Sifre->setText("p");

  CerrCapture errors;
  for (int save = 0; save < 2; ++save) {
    // Puts another text in the label before each save, so a note seen during the write was set by
    // this save and not left over from the last one.
    w->setStatus(QStringLiteral("Oturum açıldı."), WsTest::StatusColour::Green);
    w->btn_ParametreKaydet->click();
    // Each save writes to the store exactly once, also when the write fails. The check also
    // protects the next line, which would otherwise read past the end of the list.
    QCOMPARE(statusAtWrite.size(), save + 1);
    QCOMPARE(statusAtWrite[save] == note, noteAtWrite[save]);
    if (!failing) {
      QCOMPARE(w->lbl_ServisBilgiDurum->text(), QStringLiteral("Ayarlar kaydedildi: ~/.orvwstester.conf"));
      QCOMPARE(w->lbl_ServisBilgiDurum->styleSheet(), QStringLiteral("color: green"));
    } else {
      QVERIFY(w->lbl_ServisBilgiDurum->text().startsWith(QStringLiteral("Parola saklanmadı: ")));
    }
  }
}

// After a start, the status line says why the password field is empty: nothing stored for the user,
// or a store that could not be asked. A password found, or taken from an old file, needs no word.
void TestSettingsWindow::passwordLookupAtStart_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<bool>("stored");
  QTest::addColumn<int>("failure"); // -1: the store answers
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("style");
  QTest::newRow("nothing stored") << completeFile << false << -1
                                  << QStringLiteral("Kayıtlı parola bulunamadı; parolayı yazıp Kaydet ile "
                                                    "saklayabilirsiniz.")
                                  << QStringLiteral("color: black");
  // A password is stored in the failing rows too, so they show that it cannot be reached, as
  // opposed to the first row, where there is none.
  QTest::newRow("store does not answer") << completeFile << true << int(CredentialFailure::NoAnswer)
                                         << QStringLiteral("Kayıtlı parola alınamadı; parolayı yazıp Giriş'e basın.")
                                         << QStringLiteral("color: red");
  QTest::newRow("store reports an error")
      << completeFile << true << int(CredentialFailure::Other)
      << QStringLiteral("Kayıtlı parola alınamadı; parolayı yazıp Giriş'e basın.") << QStringLiteral("color: red");
  QTest::newRow("unlocking cancelled") << completeFile << true << int(CredentialFailure::Refused)
                                       << QStringLiteral("Kayıtlı parola alınmadı: parola deposunun açılması iptal "
                                                         "edildi; parolayı yazıp Giriş'e basın.")
                                       << QStringLiteral("color: red");
  QTest::newRow("password found") << completeFile << true << -1 << QString() << QString();
  QTest::newRow("old sifre line")
      << QByteArray(completeFile).replace("kullaniciadi = ali\n", "kullaniciadi = ali\nsifre = eski\n") << false << -1
      << QString() << QString();
  // Without a file there is no user name to look up, so the line does not claim that a password is
  // missing.
  QTest::newRow("no settings file") << QByteArray() << false << -1 << QString() << QString();
}

void TestSettingsWindow::passwordLookupAtStart() {
  QFETCH(QByteArray, file);
  QFETCH(bool, stored);
  QFETCH(int, failure);
  QFETCH(QString, status);
  QFETCH(QString, style);
  if (!file.isNull())
    QVERIFY(writeFile(configPath(), file));
  if (stored)
    store.passwords["ali"] = "gizli";
  store.failing = failure >= 0;
  if (failure >= 0)
    store.failure = CredentialFailure(failure);
  const auto w = fixture->makeWindow();
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), status);
  // Rows with an empty style expect no message, and the label's colour is left unchecked for them.
  if (!style.isEmpty())
    QCOMPARE(w->lbl_ServisBilgiDurum->styleSheet(), style);
  // The order of precedence: a sifre line in the file, then the store if it has an entry and
  // answers, else nothing. With a stored password and failure NoAnswer the result is an empty
  // field.
  const QString password = file.contains("sifre") ? "eski" : (stored && failure < 0 ? "gizli" : "");
  QCOMPARE(w->txt_Sifre->text(), password);
}

void TestSettingsWindow::passwordAccountIsTrimmedName() {
  const auto w = fixture->makeWindow();
  w->txt_Adres->setText("http://h/");
  w->txt_KullaniciAdi->setText(" veli ");
  w->txt_Sifre->setText("p");
  w->btn_ParametreKaydet->click();
  // The spaces around the name are cut before it becomes the account. Otherwise the entry would be
  // under another key than the one the second window asks for.
  QCOMPARE(store.passwords, (std::map<std::string, std::string>{{"veli", "p"}}));
  const auto again = fixture->makeWindow();
  QCOMPARE(again->txt_KullaniciAdi->text(), QStringLiteral("veli"));
  QCOMPARE(again->txt_Sifre->text(), QStringLiteral("p"));
}

// A store that answers late (a keyring being unlocked) does not hold the start: the window says that
// it waits, fills the field when the password comes unless the user typed one meanwhile, and says
// what to do when no password comes.
void TestSettingsWindow::lateAnswerAtStart_data() {
  QTest::addColumn<int>("failure"); // -1: the store answers
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("status");
  QTest::newRow("password comes") << -1 << QString() << QStringLiteral("gizli") << QString();
  // The store still answers with gizli, but the late answer must not overwrite what is already in
  // the field.
  QTest::newRow("typed meanwhile") << -1 << QStringLiteral("yeni") << QStringLiteral("yeni") << QString();
  QTest::newRow("no answer in time") << int(CredentialFailure::NoAnswer) << QString() << QString()
                                     << QStringLiteral("Kayıtlı parola alınamadı; parolayı yazıp Giriş'e basın.");
  QTest::newRow("store fails") << int(CredentialFailure::Other) << QString() << QString()
                               << QStringLiteral("Kayıtlı parola alınamadı; parolayı yazıp Giriş'e basın.");
}

void TestSettingsWindow::lateAnswerAtStart() {
  QFETCH(int, failure);
  QFETCH(QString, typed);
  QFETCH(QString, password);
  QFETCH(QString, status);
  QVERIFY(writeFile(configPath(), completeFile));
  store.passwords["ali"] = "gizli";
  // Must be set before makeWindow(): the question is asked during construction and then stays in
  // store.questions until answerLater().
  store.answersLater = true;
  const auto w = fixture->makeWindow();
  // One start asks once. The checks that follow describe the waiting state: no password yet, the
  // note shown, and the name from the file already in place.
  QCOMPARE(store.questions.size(), std::size_t(1));
  QCOMPARE(w->txt_Sifre->text(), QString());
  QVERIFY(w->lbl_ServisBilgiDurum->text().startsWith(QStringLiteral("Kayıtlı parola sistemin parola deposundan "
                                                                    "bekleniyor")));
  QCOMPARE(w->txt_KullaniciAdi->text(), QStringLiteral("ali"));
  // In the rows where nothing is typed this sets an empty field to empty, so the late password may
  // still fill it.
  w->txt_Sifre->setText(typed);
  // The failure is chosen only after the question has been put, so it belongs to the late answer
  // and not to the asking.
  store.failing = failure >= 0;
  if (failure >= 0)
    store.failure = CredentialFailure(failure);
  store.answerLater();
  QCOMPARE(w->txt_Sifre->text(), password);
  // Where the password came or was typed the expected text is empty, so the waiting note has to be
  // cleared and not merely left standing.
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), status);
  if (!status.isEmpty())
    QCOMPARE(w->lbl_ServisBilgiDurum->styleSheet(), QStringLiteral("color: red"));
}

// The moc file is included after the class because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestSettingsWindow)
#include "test_settingswindow.moc"
