// The query field over the reply pane, on a listing of the demo server.
#include "app/history/historypage.h"
#include "app/query/queryfield.h"
#include "app/table/recordtablemodel.h"
#include "app/table/replytableview.h"
#include "app/wstest.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/gui/windowfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

namespace {
void select(WindowUnderTest &w, const QString &text) {
  const auto found = w.lsv_Servisler->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  QVERIFY2(!found.isEmpty(), qPrintable(text));
  w.lsv_Servisler->setCurrentItem(found.first());
}

void ask(WsTest &w, const QString &program) {
  w.queryField()->txt_Sorgu->setText(program);
  QTest::keyClick(w.queryField()->txt_Sorgu, Qt::Key_Return);
}
} // namespace

class TestQueryField : public QObject {
  Q_OBJECT

  DemoServerProcess demo;
  std::unique_ptr<WindowFixture> fixture;

  // A window with the customer listing in its reply pane.
  std::unique_ptr<WindowUnderTest> windowWithListing() {
    auto w = fixture->makeWindow();
    w->txt_Adres->setText(QString::fromStdString(demo.baseUrl()));
    w->setSessionId(QString::fromStdString(demo.login()));
    w->txt_FirmaKodu->setText("1");
    w->txt_DonemKodu->setText("2");
    select(*w, "scf_carikart_listele.json");
    w->btn_Calistir->click();
    return w;
  }

private slots:
  void initTestCase() { QVERIFY2(demo.start(), qPrintable(demo.errorText())); }
  void init() {
    fixture = std::make_unique<WindowFixture>();
    fixture->copyShippedCatalogue();
  }
  void cleanup() { fixture.reset(); }

  void resultsShownUntilCleared() {
    auto w = windowWithListing();
    QVERIFY(w->shownReply());
    const QString reply = w->txe_Response->toPlainText();
    QVERIFY(reply.startsWith("{'code': '200',"));

    ask(*w, ".result | length");
    const int records = w->txe_Response->toPlainText().toInt();
    QVERIFY2(records > 0, qPrintable(w->txe_Response->toPlainText().left(200)));
    QCOMPARE(w->queryField()->lbl_SorguMesaj->text(), QStringLiteral("Sorgu 1 sonuç verdi."));

    ask(*w, ".result[0] | {kod: .kodu?}");
    QVERIFY2(w->txe_Response->toPlainText().startsWith("{'kod': "), qPrintable(w->txe_Response->toPlainText()));

    // A program that does not compile brings the reply back, not the earlier program's results, and
    // says why in one line, in Turkish; jq's own words are in the tooltip.
    ask(*w, ".result[");
    QCOMPARE(w->txe_Response->toPlainText(), reply);
    const QString message = w->queryField()->lbl_SorguMesaj->text();
    QCOMPARE(message, QStringLiteral("Sorgu derlenemedi: 1. satırda sorgu yarıda bitti"));
    const QString tip = w->queryField()->lbl_SorguMesaj->toolTip();
    QVERIFY2(tip.contains("syntax error, unexpected $end") && !tip.contains("Unix shell"), qPrintable(tip));
    const QString before = w->txe_Response->toPlainText();

    // A program that names a module is refused before jq would read it from the disk.
    ask(*w, R"(import "a" as a; .)");
    QCOMPARE(w->txe_Response->toPlainText(), before);
    QCOMPARE(w->queryField()->lbl_SorguMesaj->text(),
             QStringLiteral("Modüller desteklenmiyor: import ve include kullanılamaz."));

    // A result too deep for the layout is said, not shown.
    ask(*w, "reduce range(2000) as $i (0; [.])");
    QCOMPARE(w->txe_Response->toPlainText(), before);
    QVERIFY2(w->queryField()->lbl_SorguMesaj->text().startsWith("Sorgu çalıştırılamadı: "),
             qPrintable(w->queryField()->lbl_SorguMesaj->text()));

    w->queryField()->txt_Sorgu->clear();
    QCOMPARE(w->txe_Response->toPlainText(), reply);
    QVERIFY(w->queryField()->lbl_SorguMesaj->text().isEmpty());
  }

  // The table shows the query's results while the pane does: several results as the rows of one list,
  // a single list result as itself; clearing the field brings the reply's records back.
  void tableShowsTheResults() {
    auto w = windowWithListing();
    auto *views = w->findChild<QTabBar *>("tab_ReplyView");
    auto *view = w->findChild<ReplyTableView *>("wdg_ReplyTable");
    QVERIFY(views && view);
    const WsValue *result = w->shownReply()->value->findMember(std::string_view("result"));
    QVERIFY(result && result->elements().size() > 2);
    const int records = int(result->elements().size());
    views->setCurrentIndex(1);
    QCOMPARE(view->model()->rowCount(), records);

    ask(*w, ".result[] | {kodu, il}");
    QCOMPARE(w->queryField()->lbl_SorguMesaj->text(), QStringLiteral("Sorgu %1 sonuç verdi.").arg(records));
    // The chooser names the results as a query's, not as the whole reply.
    QCOMPARE(view->listChooser()->itemText(0), QStringLiteral("Sorgu sonucu (%1 kayıt)").arg(records));
    QVERIFY(views->isTabEnabled(1));
    QCOMPARE(views->currentIndex(), 1);
    QCOMPARE(view->model()->rowCount(), records);
    QCOMPARE(view->model()->columnCount(), 2);
    QCOMPARE(view->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("il"));

    ask(*w, "[.result[:2][] | {kodu}]");
    QCOMPARE(view->model()->rowCount(), 2);
    QCOMPARE(view->model()->columnCount(), 1);

    // A result with no list of records offers no table; the text shows it.
    ask(*w, ".result | length");
    QVERIFY(!views->isTabEnabled(1));
    QCOMPARE(views->currentIndex(), 0);

    w->queryField()->txt_Sorgu->clear();
    QVERIFY(views->isTabEnabled(1));
    QCOMPARE(views->currentIndex(), 1); // the table the user chose comes back with the records
    QCOMPARE(view->model()->rowCount(), records);
  }

  void endlessProgramStopped_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<QString>("message");
    QTest::newRow("time limit") << false << QStringLiteral("Sorgu süre sınırını aştı ve durduruldu.");
    QTest::newRow("Escape") << true << QStringLiteral("Sorgu iptal edildi.");
  }
  void endlessProgramStopped() {
    QFETCH(bool, byEscape);
    QFETCH(QString, message);
    auto w = windowWithListing();
    const QString reply = w->txe_Response->toPlainText();
    w->queryField()->limits.time = std::chrono::milliseconds(byEscape ? 60000 : 800);
    bool repainted = false;
    if (byEscape)
      QTimer::singleShot(300, w.get(), [&] {
        repainted = true; // the window's timers run while the query does
        QTest::keyClick(w->txe_Input, Qt::Key_Escape);
      });
    QElapsedTimer timer;
    timer.start();
    ask(*w, "[repeat(.)]");
    QVERIFY(timer.elapsed() < 30000);
    QCOMPARE(repainted, byEscape);
    QCOMPARE(w->queryField()->lbl_SorguMesaj->text(), message);
    QCOMPARE(w->txe_Response->toPlainText(), reply);
  }

  // A long query counts its seconds in the status line as other waits do, and Escape stops it.
  void runningQueryCountsSeconds() {
    auto w = windowWithListing();
    const QString before = w->lbl_ServisBilgiDurum->text();
    w->queryField()->limits.time = std::chrono::milliseconds(60000);
    const QRegularExpression counting(QStringLiteral(R"(^SORGU ÇALIŞIYOR\.\.\. \((\d+) sn\)$)"));
    QString during;
    QTimer watch;
    connect(&watch, &QTimer::timeout, w.get(), [&] {
      during = w->lbl_ServisBilgiDurum->text();
      if (counting.match(during).hasMatch()) {
        watch.stop();
        QTest::keyClick(w->txe_Input, Qt::Key_Escape);
      }
    });
    watch.start(100);
    ask(*w, "last(range(1e12))");
    QVERIFY2(counting.match(during).hasMatch(), qPrintable(during));
    QCOMPARE(w->queryField()->lbl_SorguMesaj->text(), QStringLiteral("Sorgu iptal edildi."));
    QCOMPARE(w->lbl_ServisBilgiDurum->text(), before);
  }

  void programsOfferedAgainPerService() {
    {
      auto w = windowWithListing();
      ask(*w, ".result | length");
      ask(*w, ".result[0]");
      ask(*w, ".result["); // does not compile: not kept
      QCOMPARE(w->queryField()->offeredPrograms(), (QStringList{".result[0]", ".result | length"}));
    }
    auto w = windowWithListing(); // a new window reads them back
    QCOMPARE(w->queryField()->offeredPrograms(), (QStringList{".result[0]", ".result | length"}));
    select(*w, "sis_versiyon.json");
    w->btn_Calistir->click();
    QCOMPARE(w->queryField()->offeredPrograms(), QStringList());
  }

  void programAppliesToTheNextReply() {
    auto w = windowWithListing();
    ask(*w, ".code");
    QCOMPARE(w->txe_Response->toPlainText(), QStringLiteral("'200'"));
    w->btn_Calistir->click(); // the program stays in the field and runs on the new reply
    QTRY_COMPARE(w->txe_Response->toPlainText(), QStringLiteral("'200'"));
    w->queryField()->txt_Sorgu->clear();
    QVERIFY(w->txe_Response->toPlainText().startsWith("{'code': '200',"));
  }

  // The history page has a field of its own over the opened run's reply.
  void historyPageField() {
    auto w = windowWithListing();
    HistoryPage *page = w->historyPage();
    page->waitForRecording();
    page->refresh();
    QVERIFY(page->tbl_Gecmis->rowCount() > 0);
    page->tbl_Gecmis->setCurrentCell(0, 0);
    page->btn_GecmisAc->click();
    const QString reply = page->txe_GecmisCevap->toPlainText();
    QVERIFY2(reply.startsWith("{'code': '200',"), qPrintable(reply.left(200)));

    page->queryField->txt_Sorgu->setText(".code, .msg");
    QTest::keyClick(page->queryField->txt_Sorgu, Qt::Key_Return);
    QCOMPARE(page->txe_GecmisCevap->toPlainText(), QStringLiteral("'200'\n''"));
    QCOMPARE(page->queryField->lbl_SorguMesaj->text(), QStringLiteral("Sorgu 2 sonuç verdi."));
    page->queryField->txt_Sorgu->clear();
    QCOMPARE(page->txe_GecmisCevap->toPlainText(), reply);
  }
};

QTEST_MAIN(TestQueryField)
#include "test_query_field.moc"
