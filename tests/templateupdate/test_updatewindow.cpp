// The update button of the window against a test server on 127.0.0.1.
#include "app/feedback/dialogs.h"
#include "app/wstest.h"
#include "tests/support/core/rawserver.h"
#include "tests/support/core/testfolders.h"
#include "tests/support/gui/windowfixture.h"
#include "tests/templateupdate/updatefixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

namespace {
const QString failed = QStringLiteral("GÜNCELLEME BAŞARISIZ.");
const QString succeeded = QStringLiteral("JSONLAR BAŞARILI ŞEKİLDE GÜNCELLENDİ.");

// Walks the whole tree, hidden and collapsed rows included, and keeps the rows whose first column
// ends in .json, so folder rows drop out. Sorting makes the result independent of the tree's
// order; a name found twice stays twice.
QStringList leaves(QTreeWidget *tree) {
  QStringList names;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0).endsWith(QStringLiteral(".json")))
      names.append((*it)->text(0));
  names.sort();
  return names;
}
} // namespace

// QtTest calls init() before and cleanup() after each test function, and again for each data row,
// so no row sees the folders, server or window of another.
class TestUpdateWindow : public QObject {
  Q_OBJECT

  std::unique_ptr<WindowFixture> fixture;
  std::unique_ptr<QTemporaryDir> downloads;
  std::unique_ptr<ArchiveServer> server;
  std::unique_ptr<WindowUnderTest> window;
  QByteArray newArchive;

  QString downloadFile() const { return downloads->filePath(QStringLiteral("_ORV_JSON_tmpZip.zip")); }
  // The suffix is added to the catalogue's own path, so this folder lies beside the catalogue. A
  // snapshot() of the catalogue can't show it, which is why the tests look for it separately.
  QString aside() const { return fixture->catalogueDir() + QStringLiteral("_tmp_yedek_"); }

  // Queues the answer to the question box before the click, because click() runs the button's
  // handler at once and returns after it. The tests read labels, tree and folders straight after
  // this call, so the handler must not return before the update has ended.
  void update(QMessageBox::StandardButton answer = QMessageBox::Yes) {
    if (answer != QMessageBox::NoButton) // none queued: the box is closed with Escape
      Dialogs::setNextAnswer(answer);
    window->btn_JsonGuncelle->click();
  }

private slots:
  void init() {
    fixture = std::make_unique<WindowFixture>();
    // The old set and newArchive share only the listele file of scf_carikart, with different
    // content. The sil file is only in the old set, the stk_stok and login files only in the
    // archive, so a replaced, a removed and an added file can each be told apart.
    fixture->addTemplate(QStringLiteral("scf_modul/scf_carikart/scf_carikart_listele.json"), "{\"edited\": 1}\n");
    fixture->addTemplate(QStringLiteral("scf_modul/scf_carikart/scf_carikart_sil.json"), "{}\n");
    downloads = std::make_unique<QTemporaryDir>();
    server = std::make_unique<ArchiveServer>();
    newArchive = makeZip({{QStringLiteral("scf_modul/scf_carikart/scf_carikart_listele.json"), "{\"new\": 1}\n"},
                          {QStringLiteral("stk_modul/stk_stok/stk_stok_listele.json"), "{}\n"},
                          {QStringLiteral("sis_modul/sis_genel/login.json"), "{}\n"}});
    window = fixture->makeWindow();
    window->setTemplateArchiveUrl(server->url());
    window->setTemplateDownloadFile(downloadFile());
  }
  void cleanup() {
    // Reverse of init(): the window goes first, while the server, the download folder and the
    // fixture it was set up with still exist.
    window.reset();
    server.reset();
    downloads.reset();
    fixture.reset();
  }

  // The archive's address comes from the settings file ("sablonarsivi") when it has one.
  void archiveAddressFromSettings() {
    QFile settings(fixture->homeDir() + QStringLiteral("/.orvwstester.conf"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Ayarlar]\nwsadres = http://h/\nsablonarsivi = " + server->url().toUtf8() + "\n");
    settings.close();
    server->reply(200, newArchive, "application/zip");
    // The window of init() was made before the settings file existed, so a new one is needed.
    // Unlike the first, it isn't given an archive address by setter, so the address compared below
    // has to come from the file.
    window = fixture->makeWindow();
    window->setTemplateDownloadFile(downloadFile());
    QCOMPARE(window->templateArchiveUrl(), server->url());
    update();
    QCOMPARE(window->lbl_ServisBilgiDurum->text(), succeeded);
    QVERIFY(leaves(window->lsv_Servisler).contains(QStringLiteral("stk_stok_listele.json")));
  }

  void goodArchiveReplacesTheSet() {
    server->reply(200, newArchive);
    update();
    // The only box is the question; the result goes to the status line. A failed QCOMPARE leaves
    // the function, so front() isn't reached on an empty list.
    QCOMPARE(Dialogs::shown().size(), size_t(1));
    QCOMPARE(Dialogs::shown().front().title, QStringLiteral("Güncelleme Uyarısı"));
    QCOMPARE(window->lbl_ServisBilgiDurum->text(), succeeded);
    QCOMPARE(window->lbl_ServisBilgiDurum->styleSheet(), QStringLiteral("color: green"));
    QCOMPARE(
        readFileBytes(fixture->catalogueDir() + QStringLiteral("/scf_modul/scf_carikart/scf_carikart_listele.json")),
        QByteArray("{\"new\": 1}\n"));
    // The archive has no sil file: the old set is replaced, not merged with the new one.
    QVERIFY(!QFile::exists(fixture->catalogueDir() + QStringLiteral("/scf_modul/scf_carikart/scf_carikart_sil.json")));
    QVERIFY(!QFile::exists(downloadFile()));
    QVERIFY(!QFileInfo::exists(aside()));
    QCOMPARE(leaves(window->lsv_Servisler),
             QStringList({"login.json", "scf_carikart_listele.json", "stk_stok_listele.json"}));
    QCOMPARE(window->lbl_ServisSayisi->text(), QStringLiteral("Servis sayısı: 3"));
  }

  // Another local user's link at the fixed name in the shared temporary folder is not followed, and
  // the folder made for the download is gone afterwards, after a success as after a failure.
  void plantedLinkIsNotFollowed_data() {
    QTest::addColumn<bool>("good");
    QTest::newRow("good archive") << true;
    QTest::newRow("html page") << false;
  }
  void plantedLinkIsNotFollowed() {
    QFETCH(bool, good);
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
    QVERIFY(writeFile(victim, "not yours"));
    // The link stands at the very path the window was given for its download, so writing through
    // it would overwrite the victim file.
    QVERIFY(QFile::link(victim, downloadFile()));
    server->reply(200, good ? newArchive : QByteArray("<html>Hata</html>"));
    update();
    // The link alone must not make an update fail: with the good archive it still succeeds.
    QCOMPARE(window->lbl_ServisBilgiDurum->text(), good ? succeeded : failed);
    QCOMPARE(readFileBytes(victim), QByteArray("not yours"));
    // Lists hidden and system entries too, so a folder or file left by the download would show up
    // beside the link.
    QCOMPARE(QDir(downloads->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("_ORV_JSON_tmpZip.zip")});
    // The listing above proves only the name; this proves that the link wasn't replaced by a plain
    // file.
    QVERIFY(QFileInfo(downloadFile()).isSymLink());
  }

  void filterTextStaysWhileTheTreeIsRebuiltUnfiltered() {
    window->txt_Ara->setText(QStringLiteral("sil"));
    QCOMPARE(leaves(window->lsv_Servisler), QStringList({"scf_carikart_sil.json"}));
    server->reply(200, newArchive);
    update();
    QCOMPARE(window->lbl_ServisBilgiDurum->text(), succeeded);
    QCOMPARE(window->txt_Ara->text(), QStringLiteral("sil"));
    // None of these three names contains "sil", so the tree shows the whole new set although the
    // field still holds the filter.
    QCOMPARE(leaves(window->lsv_Servisler),
             QStringList({"login.json", "scf_carikart_listele.json", "stk_stok_listele.json"}));
  }

  // Every failure leaves the old set byte for byte and says so in red.
  void failureKeepsTheOldSet_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("reason"); // in the reply pane, after the address
    QTest::newRow("html page with status 200")
        << 200 << QByteArray("<html><body>Hata</body></html>") << qint64(-1) << false << "archive";
    QTest::newRow("truncated archive") << 200 << newArchive.left(newArchive.size() / 2) << qint64(newArchive.size())
                                       << false << "";
    QTest::newRow("archive cut short, complete reply")
        << 200 << newArchive.left(newArchive.size() - 10) << qint64(-1) << false << "archive";
    QTest::newRow("404") << 404 << QByteArray("<html>yok</html>") << qint64(-1) << false
                         << "Şablonlar indirilemedi: sunucu 404 durum koduyla cevap verdi (";
    QTest::newRow("refused port") << 0 << QByteArray() << qint64(-1) << true
                                  << "Şablonlar indirilemedi: \"http://127.0.0.1:";
  }
  void failureKeepsTheOldSet() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, announced);
    QFETCH(bool, refused);
    QFETCH(QString, reason);
    server->reply(status, body, "text/html", announced);
    // The refused row leaves the test server alone and points the window at a port without a
    // listener, so the status 0 and empty body prepared above are never sent.
    if (refused)
      window->setTemplateArchiveUrl(QStringLiteral("http://127.0.0.1:%1/json.zip").arg(refusedPort()));
    const auto before = snapshot(fixture->catalogueDir());
    const QStringList leavesBefore = leaves(window->lsv_Servisler);
    update();
    QCOMPARE(window->lbl_ServisBilgiDurum->text(), failed);
    QCOMPARE(window->lbl_ServisBilgiDurum->styleSheet(), QStringLiteral("color: red"));
    // The status line only says that it failed; the reply pane says where from and why.
    const QString said = window->txe_Response->toPlainText();
    QVERIFY2(
        said.startsWith(QStringLiteral("Şablonlar güncellenemedi (%1).\nNeden: ").arg(window->templateArchiveUrl())),
        qPrintable(said));
    QVERIFY2(said.contains(reason, Qt::CaseInsensitive), qPrintable(said));
    if (refused) // curl's English stays in the log, not in the pane
      QVERIFY2(said.contains("adresine bağlanılamadı") && !said.contains("Couldn't connect"), qPrintable(said));
    QCOMPARE(snapshot(fixture->catalogueDir()), before);
    QVERIFY(!QFileInfo::exists(aside()));
    QCOMPARE(leaves(window->lsv_Servisler), leavesBefore);
  }

  // A folder an unfinished update left at the set-aside name no longer blocks every later update: it
  // is kept under a name with the time and the update goes on.
  void staleSetAsideFolderIsKeptAndTheUpdateGoesOn() {
    QVERIFY(writeFile(aside() + QStringLiteral("/scf_modul/old.json"), "left over"));
    server->reply(200, newArchive);
    update();
    QCOMPARE(window->lbl_ServisBilgiDurum->text(), succeeded);
    QVERIFY(!QFileInfo::exists(aside()));
    const QFileInfo catalogue(fixture->catalogueDir());
    // Searches the folder that holds the catalogue. The 2 in the pattern demands more than the
    // plain set-aside name, so aside() itself can't match.
    const QFileInfoList kept =
        catalogue.dir().entryInfoList({catalogue.fileName() + QStringLiteral("_tmp_yedek_2*")}, QDir::Dirs);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(readFileBytes(kept[0].filePath() + QStringLiteral("/scf_modul/old.json")), QByteArray("left over"));
    QVERIFY(leaves(window->lsv_Servisler).contains(QStringLiteral("stk_stok_listele.json")));
  }

  // Escape while the archive is still coming: the template set stays byte for byte, no download file
  // is left, the status line says what it said before, and the reply pane tells of the cancel.
  void cancelledUpdateKeepsTheOldSet() {
    // The header promises the whole archive but only the first half follows, so the download is
    // still waiting for the rest when Escape is pressed.
    RawServer stalling([&](const RawRequest &) {
      const std::string part = newArchive.left(newArchive.size() / 2).toStdString();
      return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(newArchive.size()) + "\r\n\r\n" + part,
                      true};
    });
    window->setTemplateArchiveUrl(QString::fromStdString(stalling.url("/json.zip")));
    window->lbl_ServisBilgiDurum->setText(QStringLiteral("earlier"));
    const auto before = snapshot(fixture->catalogueDir());
    const QStringList leavesBefore = leaves(window->lsv_Servisler);
    QElapsedTimer clock;
    qint64 cancelledAt = -1;
    QString during;
    // Runs from the event loop that turns while update() is still inside click(). The status text
    // has to be read here because it is put back once the cancel is through.
    QTimer::singleShot(200, window.get(), [&] {
      during = window->lbl_ServisBilgiDurum->text();
      cancelledAt = clock.elapsed();
      QTest::keyClick(window->lsv_Servisler, Qt::Key_Escape);
    });
    clock.start();
    update();
    // Time from Escape to the return of update(): pressed at 200 ms and back at 260 ms gives 60.
    // If the timer never ran, cancelledAt is still -1 and this number means nothing, so that is
    // checked first.
    const qint64 waited = clock.elapsed() - cancelledAt;
    QVERIFY2(cancelledAt >= 0, "the download did not wait");
    QVERIFY2(waited < 2000, qPrintable(QString::number(waited)));
    QCOMPARE(during, QStringLiteral("JSONLAR İNDİRİLİYOR..."));
    QCOMPARE(snapshot(fixture->catalogueDir()), before);
    QCOMPARE(leaves(window->lsv_Servisler), leavesBefore);
    QVERIFY(!QFile::exists(downloadFile()));
    QVERIFY(!QFileInfo::exists(aside()));
    QCOMPARE(window->lbl_ServisBilgiDurum->text(), QStringLiteral("earlier"));
    QCOMPARE(window->txe_Response->toPlainText(), QStringLiteral("İşlem kullanıcı tarafından iptal edildi."));
    QCOMPARE(stalling.requests().size(), size_t(1));
  }

  void answerNoChangesNothing_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("no") << int(QMessageBox::No);
    QTest::newRow("escape") << int(QMessageBox::NoButton);
  }
  void answerNoChangesNothing() {
    QFETCH(int, answer);
    server->reply(200, newArchive);
    window->lbl_ServisBilgiDurum->setText(QStringLiteral("earlier"));
    const auto before = snapshot(fixture->catalogueDir());
    update(static_cast<QMessageBox::StandardButton>(answer));
    QCOMPARE(Dialogs::shown().size(), size_t(1));
    // No request at all may reach the server: refusing has to stop the update before the download,
    // not after it.
    QCOMPARE(server->hits(), 0);
    QCOMPARE(snapshot(fixture->catalogueDir()), before);
    QVERIFY(!QFile::exists(downloadFile()));
    QCOMPARE(window->lbl_ServisBilgiDurum->text(), QStringLiteral("earlier"));
  }
};

// QTEST_MAIN creates the application object that widgets need. The .moc file is included because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestUpdateWindow)
#include "test_updatewindow.moc"
