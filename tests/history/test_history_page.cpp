// The "Geçmiş" page: the table, opening a run, comparing two, and the window recording its runs.
#include "app/feedback/dialogs.h"
#include "app/history/diffview.h"
#include "app/history/historypage.h"
#include "app/wstest.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/gui/windowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include <sqlite3.h>

#include <fstream>

namespace {
std::string listingReply(int records, const std::string &stamp, int changedId = -1) {
  std::string out = "{\"code\": \"200\", \"msg\": \"\", \"zaman\": \"" + stamp + "\", \"result\": [";
  for (int i = 0; i < records; ++i)
    out += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(i) + ", \"ad\": \"kayıt " +
           std::to_string(i == changedId ? 1000 + i : i) + "\"}";
  return out + "]}";
}

RunRecord run(const std::string &service, const std::string &reply) {
  return makeRunRecord(
      RunFacts{service, "http://127.0.0.1/x/json", "{\"x_listele\": {}}", "", 200, reply, 0.125, std::nullopt});
}

QString blockText(const QPlainTextEdit *pane, int block) { return pane->document()->findBlockByNumber(block).text(); }
} // namespace

class TestHistoryPage : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  std::filesystem::path file() const { return std::filesystem::path(dir.path().toStdString()) / "history.sqlite"; }

  // Three runs: 1 and 3 differ in two records and the stamp, 2 is another service.
  std::unique_ptr<HistoryPage> pageWithRuns() {
    {
      for (const char *suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(file().string() + suffix);
      HistoryStore store(file());
      store.record(run("stk_stok_listele.json", listingReply(100, "10:00")));
      store.record(run("sis_versiyon.json", "{\"code\": \"200\", \"msg\": \"\", \"result\": {\"versiyon\": 1}}"));
      std::string third = listingReply(100, "10:05", 20);
      const std::string eighty = "\"kayıt 80\"";
      third.replace(third.find(eighty), eighty.size(), "\"kayıt X\"");
      store.record(run("stk_stok_listele.json", third));
    }
    return std::make_unique<HistoryPage>(file());
  }

  void selectRuns(HistoryPage &page, std::initializer_list<std::int64_t> ids) {
    page.tbl_Gecmis->clearSelection();
    for (auto id : ids) {
      const int row = page.rowOfRun(id);
      QVERIFY(row >= 0);
      page.tbl_Gecmis->selectionModel()->select(page.tbl_Gecmis->model()->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
      page.tbl_Gecmis->setCurrentCell(row, 0, QItemSelectionModel::NoUpdate);
    }
  }

private slots:
  void initTestCase() { Dialogs::setTestMode(true); }

  void tableNewestFirstAndFilter() {
    auto page = pageWithRuns();
    QCOMPARE(page->tbl_Gecmis->rowCount(), 3);
    QCOMPARE(page->rowOfRun(3), 0);
    QCOMPARE(page->rowOfRun(1), 2);
    QCOMPARE(page->tbl_Gecmis->item(0, 1)->text(), QStringLiteral("stk_stok_listele.json"));
    QCOMPARE(page->tbl_Gecmis->item(0, 2)->text(), QStringLiteral("200"));
    QCOMPARE(page->tbl_Gecmis->item(0, 3)->text(), QStringLiteral("0.1250"));
    QCOMPARE(page->tbl_Gecmis->item(0, 5)->text(), QStringLiteral("100"));
    QCOMPARE(page->tbl_Gecmis->item(1, 5)->text(), QStringLiteral("1")); // one member in "result"
    page->txt_GecmisAra->setText(QStringLiteral("VERSIYON"));            // any case
    QCOMPARE(page->rowOfRun(2), 1);
    QCOMPARE(page->rowOfRun(1), -1);
    QCOMPARE(page->rowOfRun(3), -1);
    page->txt_GecmisAra->clear();
    QCOMPARE(page->rowOfRun(1), 2);
  }

  void opensARun() {
    auto page = pageWithRuns();
    page->tbl_Gecmis->setCurrentCell(page->rowOfRun(2), 0);
    page->btn_GecmisAc->click();
    QCOMPARE(page->stk_GecmisGorunum->currentIndex(), 0);
    QVERIFY(page->txe_GecmisIstek->toPlainText().contains("{\"x_listele\": {}}"));
    QCOMPARE(page->txe_GecmisCevap->toPlainText(),
             QStringLiteral("{'code': '200', 'msg': '', 'result': {'versiyon': 1}}"));
    QVERIFY(page->txe_GecmisIstek->isReadOnly() && page->txe_GecmisCevap->isReadOnly());
  }

  // A run that an earlier version stored with a password in its address shows the address without it;
  // a damaged stored reply is said in the page.
  void opensAnOlderRun() {
    std::int64_t older = 0, damaged = 0;
    {
      for (const char *suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(file().string() + suffix);
      HistoryStore store(file());
      RunRecord stored = run("sis_versiyon.json", "{\"code\": \"200\"}");
      stored.endpoint = "http://kullanici:Adres-Sifresi-9@127.0.0.1/sis/json";
      older = store.record(stored);
      damaged = store.record(run("sis_versiyon.json", "{\"code\": \"200\"}"));
    }
    {
      sqlite3 *db = nullptr;
      QCOMPARE(sqlite3_open(file().string().c_str(), &db), SQLITE_OK);
      QCOMPARE(sqlite3_exec(db, "UPDATE runs SET reply = X'28B52FFDC000FFFFFFFFFFFFFF3F290000' WHERE id = 2", nullptr,
                            nullptr, nullptr),
               SQLITE_OK);
      sqlite3_close(db);
    }
    HistoryPage page(file());
    page.tbl_Gecmis->setCurrentCell(page.rowOfRun(older), 0);
    page.btn_GecmisAc->click();
    QVERIFY(page.txe_GecmisIstek->toPlainText().startsWith("http://127.0.0.1/sis/json\n"));
    page.tbl_Gecmis->setCurrentCell(page.rowOfRun(damaged), 0);
    page.btn_GecmisAc->click();
    QCOMPARE(page.lbl_GecmisBilgi->text(),
             QStringLiteral("Kayıt okunamadı: geçmiş dosyası bozuk — the stored reply of run 2 is damaged"));
  }

  // A failed run shows the Turkish line the window gave; a run recorded before that line was kept
  // shows its English description.
  void failedRunsShowTheirDescription() {
    std::int64_t turkish = 0, older = 0;
    {
      for (const char *suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(file().string() + suffix);
      HistoryStore store(file());
      RunRecord failed = run("sis_versiyon.json", "");
      failed.failure = "Cannot connect to 127.0.0.1:1";
      failed.failureUserText = "Sunucuya bağlanılamadı (127.0.0.1:1).";
      turkish = store.record(failed);
      failed.failureUserText.reset();
      older = store.record(failed);
    }
    HistoryPage page(file());
    QCOMPARE(page.tbl_Gecmis->item(page.rowOfRun(turkish), 2)->text(), QStringLiteral("hata"));
    page.tbl_Gecmis->setCurrentCell(page.rowOfRun(turkish), 0);
    page.btn_GecmisAc->click();
    QCOMPARE(page.txe_GecmisCevap->toPlainText(), QStringLiteral("Sunucuya bağlanılamadı (127.0.0.1:1)."));
    page.tbl_Gecmis->setCurrentCell(page.rowOfRun(older), 0);
    page.btn_GecmisAc->click();
    QCOMPARE(page.txe_GecmisCevap->toPlainText(), QStringLiteral("Cannot connect to 127.0.0.1:1"));
  }

  // Above the comparison: which run is "-" (the older) and which is "+", by time and service,
  // whatever order they were selected in.
  void comparisonNamesBothRuns() {
    auto page = pageWithRuns();
    HistoryStore store(file());
    auto timeOf = [&](std::int64_t id) {
      return QDateTime::fromMSecsSinceEpoch(store.load(id)->timeMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    selectRuns(*page, {2, 1});
    page->btn_Karsilastir->click();
    QCOMPARE(page->lbl_FarkBaslik->text(),
             QStringLiteral("- %1  stk_stok_listele.json\n+ %2  sis_versiyon.json").arg(timeOf(1), timeOf(2)));
    QVERIFY(page->lbl_FarkBaslik->isVisibleTo(page.get()));
    selectRuns(*page, {3, 1});
    page->txt_YoksayilanAnahtarlar->setText(QStringLiteral("zaman, ad"));
    page->btn_Karsilastir->click();
    QCOMPARE(page->lbl_GecmisBilgi->text(), QStringLiteral("Cevaplar aynı."));
    QCOMPARE(page->lbl_FarkBaslik->text(),
             QStringLiteral("- %1  stk_stok_listele.json\n+ %2  stk_stok_listele.json").arg(timeOf(1), timeOf(3)));
  }

  // On laptop screens the table shows every column whole without scrolling: long service names, the
  // code of a failed run, long durations, sizes and record counts.
  void tableFitsLaptopScreens_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1280x720") << QSize(1280, 720);
  }
  void tableFitsLaptopScreens() {
    QFETCH(QSize, size);
    WindowFixture fixture;
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    {
      HistoryStore store(HistoryStore::defaultFile(std::filesystem::path(data.path().toStdString()) / "OrvWSTester"));
      RunRecord big = run("sis_yetkili_firma_donem_sube_depo.json", "{\"code\": \"200\"}");
      big.elapsedSeconds = 1234.5678;
      big.replySize = 512LL * 1024 * 1024;
      big.records = 1234567;
      store.record(big);
      RunRecord failed = run("stk_stok_hareket_fisi_detay_listele.json", "");
      failed.code.reset();
      failed.failure = "Cannot connect";
      store.record(failed);
      store.record(run("sis_versiyon.json", "{\"code\": \"ERR-TIMEOUT-9\"}"));
    }
    auto w = fixture.makeWindow();
    w->resize(size);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->tab_Genel->setCurrentWidget(w->historyPage());
    QCoreApplication::processEvents();
    QCOMPARE(w->size(), size);

    const QTableWidget *table = w->historyPage()->tbl_Gecmis;
    const QAbstractItemView *view = table;
    const QHeaderView *header = table->horizontalHeader();
    QCOMPARE(table->rowCount(), 3);
    for (int column = 0; column < table->columnCount(); ++column) {
      const QString name = table->horizontalHeaderItem(column)->text();
      QVERIFY2(header->sectionSize(column) >= view->sizeHintForColumn(column), qPrintable(name));
      QVERIFY2(header->sectionViewportPosition(column) >= 0 &&
                   header->sectionViewportPosition(column) + header->sectionSize(column) <= table->viewport()->width(),
               qPrintable(name));
    }
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    QVERIFY(table->mapTo(w.get(), QPoint(table->width(), 0)).x() <= w->width());

    // A comparison keeps 60 characters of the difference readable; opening a run widens the table again.
    HistoryPage *page = w->historyPage();
    QVERIFY(page->showComparison("a", "{\"x\": 1}", "b", "{\"x\": 2}") > 0);
    QCoreApplication::processEvents();
    const DiffView *difference = page->txe_Fark;
    const int readable = 60 * difference->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    QVERIFY2(difference->viewport()->width() >= readable,
             qPrintable(QStringLiteral("%1 < %2").arg(difference->viewport()->width()).arg(readable)));
    QVERIFY(table->mapTo(w.get(), QPoint(table->width(), 0)).x() <= w->width());
    page->tbl_Gecmis->setCurrentCell(0, 0);
    page->btn_GecmisAc->click();
    QCoreApplication::processEvents();
    QCOMPARE(page->stk_GecmisGorunum->currentIndex(), 0);
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    w.reset();
    qunsetenv("XDG_DATA_HOME");
  }

  void comparesAndSteps() {
    auto page = pageWithRuns();
    selectRuns(*page, {3, 1});
    page->btn_Karsilastir->click();
    QCOMPARE(page->stk_GecmisGorunum->currentIndex(), 1);
    // The stamp and two records: three changes, the rest folded.
    QCOMPARE(page->txe_Fark->differenceBlocks().size(), std::size_t(3));
    QCOMPARE(page->lbl_GecmisBilgi->text(), QStringLiteral("3 fark"));
    const QString first = blockText(page->txe_Fark, page->txe_Fark->differenceBlocks()[0]);
    QVERIFY2(first.startsWith("- ") && first.contains("kayıt 20"), qPrintable(first));
    QVERIFY(page->txe_Fark->toPlainText().contains(QStringLiteral(" satır aynı ⋯")));
    QVERIFY(page->txe_Fark->document()->blockCount() < 60);

    // Next from the first goes on, and wraps around; previous goes back; F12 and F11 do the same.
    QCOMPARE(page->txe_Fark->currentDifference(), 0);
    auto cursorBlock = [&] { return page->txe_Fark->textCursor().blockNumber(); };
    page->btn_FarkSonraki->click();
    QCOMPARE(cursorBlock(), page->txe_Fark->differenceBlocks()[1]);
    page->btn_FarkSonraki->click();
    page->btn_FarkSonraki->click();
    QCOMPARE(cursorBlock(), page->txe_Fark->differenceBlocks()[0]);
    page->btn_FarkOnceki->click();
    QCOMPARE(cursorBlock(), page->txe_Fark->differenceBlocks()[2]);
    page->show();
    QApplication::setActiveWindow(page.get());
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    page->txe_Fark->setFocus();
    QTest::keyClick(page->txe_Fark, Qt::Key_F12);
    QCOMPARE(cursorBlock(), page->txe_Fark->differenceBlocks()[0]);
    QTest::keyClick(page->txe_Fark, Qt::Key_F11);
    QCOMPARE(cursorBlock(), page->txe_Fark->differenceBlocks()[2]);
  }

  // Two long replies are compared on a worker while the page counts the seconds; Escape stops it and
  // the page goes on as before, the earlier comparison still shown.
  void comparisonCancelled() {
    auto page = pageWithRuns();
    std::int64_t older = 0, newer = 0;
    {
      HistoryStore store(file());
      older = store.record(run("stk_stok_listele.json", listingReply(300000, "11:00")));
      newer = store.record(run("stk_stok_listele.json", listingReply(300000, "11:05", 7)));
    }
    page->refresh();
    selectRuns(*page, {3, 1});
    page->btn_Karsilastir->click();
    QCOMPARE(page->txe_Fark->differenceBlocks().size(), std::size_t(3));
    selectRuns(*page, {older, newer});
    QString during;
    QTimer watch;
    connect(&watch, &QTimer::timeout, page.get(), [&] {
      during = page->lbl_GecmisBilgi->text();
      if (during.startsWith(QStringLiteral("KARŞILAŞTIRILIYOR..."))) {
        watch.stop();
        QTest::keyClick(page->txt_YoksayilanAnahtarlar, Qt::Key_Escape);
      }
    });
    watch.start(20);
    page->btn_Karsilastir->click();
    QVERIFY2(during.startsWith(QStringLiteral("KARŞILAŞTIRILIYOR...")), qPrintable(during));
    QCOMPARE(page->lbl_GecmisBilgi->text(), QStringLiteral("İşlem kullanıcı tarafından iptal edildi."));
    // The comparison shown before stays, and the next one is made.
    QCOMPARE(page->txe_Fark->differenceBlocks().size(), std::size_t(3));
    selectRuns(*page, {3, 1});
    page->btn_Karsilastir->click();
    QCOMPARE(page->lbl_GecmisBilgi->text(), QStringLiteral("3 fark"));
  }

  void ignoredMembersAndSameReplies() {
    auto page = pageWithRuns();
    selectRuns(*page, {1, 3});
    page->txt_YoksayilanAnahtarlar->setText(QStringLiteral("zaman, ad"));
    page->btn_Karsilastir->click();
    QCOMPARE(page->lbl_GecmisBilgi->text(), QStringLiteral("Cevaplar aynı."));
    QVERIFY(page->txe_Fark->differenceBlocks().empty());
    page->txt_YoksayilanAnahtarlar->setText(QStringLiteral("zaman"));
    page->btn_Karsilastir->click();
    QCOMPARE(page->txe_Fark->differenceBlocks().size(), std::size_t(2));
    // One selected run is not a comparison.
    selectRuns(*page, {1});
    page->btn_Karsilastir->click();
    QCOMPARE(page->lbl_GecmisBilgi->text(), QStringLiteral("Karşılaştırmak için iki kayıt seçiniz."));
  }

  void clearsAfterTheQuestion() {
    auto page = pageWithRuns();
    Dialogs::clearShown();
    Dialogs::setNextAnswer(QMessageBox::No);
    page->btn_GecmisTemizle->click();
    QCOMPARE(page->tbl_Gecmis->rowCount(), 3);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    page->btn_GecmisTemizle->click();
    QCOMPARE(page->tbl_Gecmis->rowCount(), 0);
    QCOMPARE(Dialogs::shown().size(), std::size_t(2));
    QCOMPARE(Dialogs::shown()[0].title, QStringLiteral("Geçmişi temizle"));
    QVERIFY(HistoryStore(file()).list().empty());
  }

  void recordsOffTheGuiThread() {
    auto page = pageWithRuns();
    page->recordRun(RunFacts{"yeni.json", "e", "{}", "", 200, "{\"code\": \"401\"}", 0.5, std::nullopt});
    page->waitForRecording();
    QCOMPARE(page->tbl_Gecmis->rowCount(), 4);
    QCOMPARE(page->tbl_Gecmis->item(0, 1)->text(), QStringLiteral("yeni.json"));
    QCOMPARE(page->tbl_Gecmis->item(0, 2)->text(), QStringLiteral("401"));
  }

  // Another store, of the window's or of another program, finds the history damaged and sets it aside
  // while the page is hidden: shown again, the page says where it went and goes on with the new one.
  void saysWhenTheHistoryIsSetAsideElsewhere() {
    auto page = pageWithRuns();
    QCOMPARE(page->tbl_Gecmis->rowCount(), 3);
    {
      std::fstream bytes(file(), std::ios::in | std::ios::out | std::ios::binary);
      bytes.seekp(100);
      bytes << std::string(3000, '\x7f');
    }
    std::filesystem::path aside;
    {
      HistoryStore other(file());
      QVERIFY(other.setAsideFile());
      aside = *other.setAsideFile();
    }
    page->show();
    QCOMPARE(page->lbl_GecmisBilgi->text(),
             QStringLiteral("Geçmiş dosyası bozuk olduğu için kenara alındı: %1; yeni bir geçmiş başlatıldı.")
                 .arg(QString::fromStdString(aside.string())));
    QCOMPARE(page->tbl_Gecmis->rowCount(), 0);
    page->recordRun(RunFacts{"yeni.json", "e", "{}", "", 200, "{\"code\": \"200\"}", 0.5, std::nullopt});
    page->waitForRecording();
    QCOMPARE(page->tbl_Gecmis->rowCount(), 1);
    QCOMPARE(HistoryStore(file()).list().size(), std::size_t(1));
    for (const char *suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(aside.string() + suffix);
  }

  // A history that cannot be written says so once, however many runs fail.
  void writeFailureReportedOnce() {
    QTemporaryDir blocked;
    QFile blocker(blocked.filePath("folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    HistoryPage page(std::filesystem::path(blocked.filePath("folder").toStdString()) / "history.sqlite");
    QSignalSpy failed(&page, &HistoryPage::historyWriteFailed);
    for (int i = 0; i < 2; ++i)
      page.recordRun(RunFacts{"s.json", "e", "{}", "", 200, "{}", 0.1, std::nullopt});
    page.waitForRecording();
    QCOMPARE(failed.count(), 1);
  }

  // The window records its runs and keeps the sample page where it was.
  void windowRecordsItsRuns_data() {
    QTest::addColumn<bool>("writable");
    QTest::newRow("writable") << true;
    QTest::newRow("data folder blocked") << false;
  }
  void windowRecordsItsRuns() {
    QFETCH(bool, writable);
    DemoServerProcess demo;
    QVERIFY2(demo.start(), qPrintable(demo.errorText()));
    WindowFixture fixture;
    fixture.copyShippedCatalogue();
    QTemporaryDir data;
    if (!writable) {
      QFile blocker(data.filePath("OrvWSTester"));
      QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    auto w = fixture.makeWindow();
    QVERIFY(w->historyPage());
    // Opening the window makes nothing on disk; the first recorded run does.
    QVERIFY(!QFileInfo::exists(data.filePath("OrvWSTester/history.sqlite")));
    QCOMPARE(w->tab_Genel->indexOf(w->historyPage()), w->tab_Genel->count() - 1);
    QVERIFY(w->tab_Genel->indexOf(w->historyPage()) > 2);
    QVERIFY(w->tab_Genel->widget(2)->findChild<QComboBox *>(QStringLiteral("cmb_Dil")) != nullptr);
    QCOMPARE(w->tab_Genel->tabText(w->tab_Genel->indexOf(w->historyPage())), QStringLiteral("Geçmiş"));

    w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
    const std::string session = demo.login();
    w->setSessionId(QString::fromStdString(session));
    w->txt_FirmaKodu->setText("1");
    w->txt_DonemKodu->setText("1");
    const auto found = w->lsv_Servisler->findItems("scf_carikart_listele.json", Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    w->lsv_Servisler->setCurrentItem(found.first());
    w->btn_Calistir->click();
    w->historyPage()->waitForRecording();
    QVERIFY(w->txe_Response->toPlainText().startsWith("{'code': '200',"));
    if (writable) {
      QCOMPARE(w->historyPage()->tbl_Gecmis->rowCount(), 1);
      HistoryStore store(HistoryStore::defaultFile(std::filesystem::path(data.path().toStdString()) / "OrvWSTester"));
      const auto recorded = store.load(1);
      QVERIFY(recorded);
      QCOMPARE(recorded->service, std::string("scf_carikart_listele.json"));
      QCOMPARE(recorded->endpoint, demo.baseUrl() + "scf/json");
      QVERIFY(recorded->request.find(session) == std::string::npos);
      QVERIFY(recorded->records && *recorded->records > 0);
      // The history shares the shown reply instead of a copy of its own: the bytes stay those that came.
      QVERIFY(w->shownReply());
      QCOMPARE(recorded->reply, w->shownReply()->body);
      QCOMPARE(recorded->code, std::optional<std::string>("200"));
      QVERIFY(!recorded->failure);
    } else {
      QVERIFY2(w->lbl_ServisBilgiDurum->text().startsWith(QStringLiteral("Geçmiş yazılamadı")),
               qPrintable(w->lbl_ServisBilgiDurum->text()));
    }
    // A failed run is recorded with its description.
    w->txt_Adres->setText(QStringLiteral("http://127.0.0.1:1/"));
    w->btn_Calistir->click();
    w->historyPage()->waitForRecording();
    if (writable) {
      QCOMPARE(w->historyPage()->tbl_Gecmis->rowCount(), 2);
      HistoryStore store(HistoryStore::defaultFile(std::filesystem::path(data.path().toStdString()) / "OrvWSTester"));
      const auto failed = store.load(2);
      QVERIFY(failed->failure);
      // Kept as the window said it, in Turkish; the English description stays for the traces.
      QVERIFY(failed->failureUserText);
      QVERIFY(w->txe_Response->toPlainText().startsWith(QString::fromStdString(*failed->failureUserText)));
      QVERIFY(*failed->failureUserText != *failed->failure);
      w->historyPage()->tbl_Gecmis->setCurrentCell(w->historyPage()->rowOfRun(2), 0);
      w->historyPage()->btn_GecmisAc->click();
      QVERIFY2(
          w->historyPage()->txe_GecmisCevap->toPlainText().startsWith(QString::fromStdString(*failed->failureUserText)),
          qPrintable(w->historyPage()->txe_GecmisCevap->toPlainText()));
    }
    w.reset();
    qunsetenv("XDG_DATA_HOME");
  }
};

QTEST_MAIN(TestHistoryPage)
#include "test_history_page.moc"
