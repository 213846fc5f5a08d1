// The "Tablo" view of a reply in the window: a listing of the demo server as a table, sorted,
// filtered, a nested list opened and left, cells copied and the table saved as CSV.
#include "app/feedback/dialogs.h"
#include "app/table/recordtablemodel.h"
#include "app/table/replytableview.h"
#include "app/wstest.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/gui/windowfixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QtTest>

namespace {
void runService(WsTest &w, const DemoServerProcess &server, const QString &service) {
  w.txt_Adres->setText(QString::fromStdString(server.baseUrl()));
  w.txt_KullaniciAdi->setText("demo");
  w.txt_Sifre->setText("demo");
  w.txt_FirmaKodu->setText("1");
  w.txt_DonemKodu->setText("1");
  if (!w._sessionId || w._sessionId->isEmpty())
    w.btn_Login->click();
  const auto found = w.lsv_Servisler->findItems(service, Qt::MatchExactly | Qt::MatchRecursive);
  QVERIFY(!found.isEmpty());
  w.lsv_Servisler->setCurrentItem(found.first());
  w.btn_Calistir->click();
}

QString cellAt(const ReplyTableView &view, int row, const char *column) {
  const RecordTableModel *model = view.model();
  for (int c = 0; c < model->columnCount(); ++c)
    if (model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == column)
      return model->data(model->index(row, c), Qt::DisplayRole).toString();
  return "(no column)";
}
} // namespace

class TestReplyTable : public QObject {
  Q_OBJECT
  DemoServerProcess server;
  std::unique_ptr<WindowFixture> fixture;

private slots:
  void initTestCase() {
    dropOffscreenSizeHintWarnings();
    QVERIFY2(server.start(), qPrintable(server.errorText()));
  }
  void init() {
    fixture = std::make_unique<WindowFixture>();
    fixture->copyShippedCatalogue();
  }
  void cleanup() { fixture.reset(); }

  void listingAsTable() {
    auto w = fixture->makeWindow();
    auto *views = w->findChild<QTabBar *>("tab_ReplyView");
    auto *view = w->findChild<ReplyTableView *>("wdg_ReplyTable");
    QVERIFY(views && view);
    QCOMPARE(views->currentIndex(), 0);
    QVERIFY(!views->isTabEnabled(1));

    // A reply without a list offers no table.
    runService(*w, server, "sis_versiyon.json");
    QVERIFY(!views->isTabEnabled(1));

    runService(*w, server, "scf_carikart_listele.json");
    QVERIFY2(views->isTabEnabled(1), qPrintable(w->txe_Response->toPlainText().left(300)));
    QCOMPARE(views->currentIndex(), 0); // the text stays the first view
    views->setCurrentIndex(1);
    QVERIFY(view->isVisibleTo(w.get()));
    RecordTableModel *model = view->model();
    QVERIFY(model);
    const WsValue *result = w->shownReply()->value->findMember(std::string_view("result"));
    QCOMPARE(std::size_t(model->rowCount()), result->elements().size());
    QCOMPARE(view->rowCountLabel()->text(), QString("%1 kayıt").arg(model->rowCount()));
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString::fromStdString(result->elements()[0].members()[0].first.textAsUtf8()));

    // Sorted by a header click: the names in Turkish order.
    const int nameColumn = int(model->table()->columnOf("unvan"));
    QVERIFY(nameColumn < model->columnCount());
    view->tableView()->sortByColumn(nameColumn, Qt::AscendingOrder);
    QStringList names;
    for (int r = 0; r < model->rowCount(); ++r)
      names << model->data(model->index(r, nameColumn), Qt::DisplayRole).toString();
    QStringList sorted = names;
    QCollator turkish(QLocale(QLocale::Turkish));
    turkish.setNumericMode(true);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const QString &a, const QString &b) { return turkish.compare(a, b) < 0; });
    QCOMPARE(names, sorted);

    // Filtered: fewer rows, each holding the text; the count says both.
    const QString first = names.first().left(4);
    QSignalSpy filtered(view, &ReplyTableView::filterApplied);
    view->filterField()->setText(first.left(1)); // stopped by the next keystroke
    view->filterField()->setText(first.toLower());
    QVERIFY(filtered.wait(20000));
    QCOMPARE(filtered.size(), 1);
    QVERIFY(model->rowCount() > 0 && model->rowCount() < names.size());
    for (int r = 0; r < model->rowCount(); ++r) {
      bool holds = false;
      for (int c = 0; c < model->columnCount() && !holds; ++c)
        holds = model->data(model->index(r, c), Qt::DisplayRole).toString().contains(first, Qt::CaseInsensitive);
      QVERIFY(holds);
    }
    QCOMPARE(view->rowCountLabel()->text(), QString("%1 / %2 kayıt").arg(model->rowCount()).arg(names.size()));

    // Cells copied as tab-separated lines.
    view->tableView()->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(1, 1)),
                                                QItemSelectionModel::Select);
    const QStringList lines = view->selectedText().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), std::min(2, model->rowCount()));
    QCOMPARE(lines.first().split('\t').size(), 2);
    view->tableView()->setFocus();
    QTest::keySequence(view->tableView(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), view->selectedText());

    // A nested list opens as its own table, and "Geri" comes back with the filter kept.
    const int addresses = int(model->table()->columnOf("adresler"));
    QVERIFY(addresses < model->columnCount());
    const QString firstName = model->data(model->index(0, nameColumn), Qt::DisplayRole).toString();
    view->openCell(model->index(0, addresses));
    QVERIFY(view->backButton()->isEnabled());
    QVERIFY(view->model()->table()->columnOf("il") < std::size_t(view->model()->columnCount()));
    view->goBack();
    QVERIFY(filtered.wait(20000));
    QVERIFY(!view->backButton()->isEnabled());
    QCOMPARE(view->filterField()->text(), first.toLower());
    QCOMPARE(cellAt(*view, 0, "unvan"), firstName);

    // Saved as CSV with a semicolon: the rows shown, in their order.
    const QString file = fixture->homeDir() + "/cari.csv";
    Dialogs::setNextFile(file);
    view->delimiterChooser()->setCurrentIndex(1);
    QSignalSpy finished(view, &ReplyTableView::exportFinished);
    view->csvButton()->click();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().at(0).toString(), file);
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> csvLines = csv.readAll().split('\n');
    QCOMPARE(csvLines.size() - 2, view->model()->rowCount()); // header, rows, nothing after the last CR LF
    QVERIFY(csvLines[0].startsWith("\xEF\xBB\xBF"));
    QVERIFY(csvLines[0].contains(';'));
    QVERIFY(QString::fromUtf8(csvLines[1]).contains(firstName));

    // A cancelled file choice writes nothing.
    view->xlsxButton()->click();
    QCOMPARE(finished.size(), 1);

    // The table stays chosen for the next listing; a reply without a list shows the text.
    runService(*w, server, "scf_stokkart_listele.json");
    QCOMPARE(views->currentIndex(), 1);
    QVERIFY(view->model()->table()->columnOf("unvan") == view->model()->table()->columnCount());
    runService(*w, server, "sis_versiyon.json");
    QCOMPARE(views->currentIndex(), 0);
    QVERIFY(!views->isTabEnabled(1));
  }
};

QTEST_MAIN(TestReplyTable)
#include "test_reply_table.moc"
