// The "Tablo" view of a reply in the window: a listing of the demo server as a table, sorted,
// filtered, a nested list opened and left, cells copied and the table saved as CSV.
#include "app/feedback/dialogs.h"
#include "app/table/recordtablemodel.h"
#include "app/table/replyswitch.h"
#include "app/table/replytableview.h"
#include "app/wstest.h"
#include "table/recordlists.h"
#include "table/turkishtext.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/gui/windowfixture.h"
#include "values/replyreader.h"

#include <QCheckBox>

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTableView>
#include <QtTest>

namespace {
void runService(WindowUnderTest &w, const DemoServerProcess &server, const QString &service) {
  w.txt_Adres->setText(QString::fromStdString(server.baseUrl()));
  w.txt_KullaniciAdi->setText("demo");
  w.txt_Sifre->setText("demo");
  w.txt_FirmaKodu->setText("1");
  w.txt_DonemKodu->setText("1");
  if (!w.sessionId() || w.sessionId()->isEmpty())
    w.btn_Login->click();
  const auto found = w.lsv_Servisler->findItems(service, Qt::MatchExactly | Qt::MatchRecursive);
  QVERIFY(!found.isEmpty());
  w.lsv_Servisler->setCurrentItem(found.first());
  w.btn_Calistir->click();
}

// The columns of the rows shown with a code of digits that starts with a zero.
QStringList leadingZeroColumns(const ReplyTableView &view) {
  const RecordTableModel *model = view.model();
  QStringList columns;
  for (int c = 0; c < model->columnCount(); ++c)
    for (const std::uint32_t row : model->rows().rows()) {
      const WsValue *v = model->table()->cell(row, std::size_t(c));
      const std::string_view text = v && v->isText() ? v->utf8View() : std::string_view();
      if (text.size() > 1 && text.front() == '0' && text.find_first_not_of("0123456789") == std::string_view::npos) {
        columns << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        break;
      }
    }
  return columns;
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

    // Saved as CSV for a Turkish spreadsheet, the default: the rows shown, in their order, with a
    // semicolon; the columns whose codes a spreadsheet would change are named once it is saved.
    const QString file = fixture->homeDir() + "/cari.csv";
    Dialogs::clearShown();
    Dialogs::setNextFile(file);
    QCOMPARE(view->dialectChooser()->currentText(), QString("Excel (Türkçe)"));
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
    const QStringList zeros = leadingZeroColumns(*view);
    if (zeros.isEmpty())
      QCOMPARE(Dialogs::shown().back().title, QString("CSV olarak kaydet")); // no warning without a cause
    else
      QCOMPARE(Dialogs::shown().back().text,
               zeros.join(", ") + ": bir hesap tablosu baştaki sıfırları siler; Excel olarak kaydedin");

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

  // "Geri" comes back to the place left, the selection and the scroll; the nested list's path counts
  // its rows as the table numbers them. A new reply of the same service keeps the sort, the filter
  // and its options.
  void placeAndStateKept() {
    auto w = fixture->makeWindow();
    auto *views = w->findChild<QTabBar *>("tab_ReplyView");
    auto *view = w->findChild<ReplyTableView *>("wdg_ReplyTable");
    QVERIFY(views && view);
    w->resize(900, 600);
    runService(*w, server, "scf_carikart_listele.json");
    views->setCurrentIndex(1);
    RecordTableModel *model = view->model();
    QVERIFY(model);
    const int nameColumn = int(model->table()->columnOf("unvan"));
    const int addresses = int(model->table()->columnOf("adresler"));
    QVERIFY(nameColumn < model->columnCount() && addresses < model->columnCount());
    view->tableView()->sortByColumn(nameColumn, Qt::DescendingOrder);

    // The last row with addresses, scrolled to and selected with its neighbour.
    int row = model->rowCount() - 1;
    for (; row > 0; --row)
      if (const WsValue *v = model->cell(model->index(row, addresses)); v && isRecordList(*v) && !v->elements().empty())
        break;
    QVERIFY(row > 1);
    QTableView *table = view->tableView();
    table->scrollTo(model->index(row, addresses), QAbstractItemView::PositionAtCenter);
    table->selectionModel()->setCurrentIndex(model->index(row, addresses), QItemSelectionModel::NoUpdate);
    table->selectionModel()->select(QItemSelection(model->index(row - 1, nameColumn), model->index(row, nameColumn)),
                                    QItemSelectionModel::ClearAndSelect);
    const int scrolled = table->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    const QString selected = view->selectedText();
    const QString number = model->headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
    view->openCell(model->index(row, addresses));
    QCOMPARE(view->nestedPathLabel()->text(), QString("result[%1].adresler").arg(number));
    view->goBack();
    QCOMPARE(table->verticalScrollBar()->value(), scrolled);
    QCOMPARE(view->selectedText(), selected);
    QCOMPARE(table->currentIndex().row(), row);

    // The filter without the letters' marks: the name's start written in plain letters finds it.
    model = view->model();
    const QString name = model->data(model->index(0, nameColumn), Qt::DisplayRole).toString();
    TurkishLowercase lowercase;
    const QString plain = QString::fromStdString(std::string(lowercase.fold(name.left(5).toStdString())));
    QSignalSpy filtered(view, &ReplyTableView::filterApplied);
    view->ignoreMarksBox()->setChecked(true);
    view->filterField()->setText(plain);
    QVERIFY(filtered.wait(20000));
    QVERIFY(model->rowCount() > 0 && model->rowCount() < int(model->table()->rowCount()));
    QCOMPARE(cellAt(*view, 0, "unvan"), name);
    const int kept = model->rowCount();

    // Run again: the same sort, filter and rows.
    runService(*w, server, "scf_carikart_listele.json");
    QVERIFY(view->model() != nullptr && view->model() != model);
    if (view->model()->rowCount() != kept)
      QVERIFY(filtered.wait(20000));
    QCOMPARE(view->filterField()->text(), plain);
    QVERIFY(view->ignoreMarksBox()->isChecked());
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), nameColumn);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(view->model()->rowCount(), kept);
    QCOMPARE(cellAt(*view, 0, "unvan"), name);

    // Another service starts afresh.
    runService(*w, server, "scf_stokkart_listele.json");
    QCOMPARE(views->currentIndex(), 1);
    QVERIFY(view->filterField()->text().isEmpty());
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), -1);
  }

  // While a large reply's records are still to be read the table says so, not that there are none.
  void readingSaid() {
    ReplyTableView view;
    view.setReply(nullptr, false, true);
    QCOMPARE(view.rowCountLabel()->text(), QString("Kayıtlar okunuyor…"));
    view.setReply(nullptr);
    QCOMPARE(view.rowCountLabel()->text(), QString("Bu cevapta kayıt listesi yok"));
  }

  // The CSV dialect chosen is kept in the settings file at once, and the next window offers it; a
  // read-only file is replaced only when the user says so.
  void dialectKeptAndReadOnlyAsked() {
    auto w = fixture->makeWindow();
    auto *views = w->findChild<QTabBar *>("tab_ReplyView");
    auto *view = w->findChild<ReplyTableView *>("wdg_ReplyTable");
    runService(*w, server, "scf_stokkart_listele.json");
    views->setCurrentIndex(1);
    QVERIFY(view->model());

    view->dialectChooser()->setCurrentIndex(1);
    emit view->dialectChooser()->activated(1);
    QFile settings(w->settingsFile());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY2(settings.readAll().contains("csvlehcesi = rfc4180"), qPrintable(w->settingsFile()));
    settings.close();

    const QString file = fixture->homeDir() + "/stok.csv";
    {
      QFile old(file);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("eski");
    }
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QSignalSpy finished(view, &ReplyTableView::exportFinished);
    Dialogs::clearShown();
    Dialogs::setNextFile(file);
    Dialogs::setNextAnswer(QMessageBox::No);
    view->csvButton()->click();
    QVERIFY(Dialogs::shown().back().text.contains("salt okunur"));
    QCOMPARE(finished.size(), 0);
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("eski"));
    kept.close();

    Dialogs::setNextFile(file);
    Dialogs::setNextAnswer(QMessageBox::Yes);
    view->csvButton()->click();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().at(0).toString(), file);
    QFile replaced(file);
    QVERIFY(replaced.open(QIODevice::ReadOnly));
    QVERIFY(replaced.readAll().startsWith("\xEF\xBB\xBF"
                                          "kodu,adi,")); // RFC 4180, as chosen

    // The next window offers the choice kept, and the save button keeps it too.
    auto next = fixture->makeWindow();
    QCOMPARE(next->findChild<ReplyTableView *>("wdg_ReplyTable")->dialectChooser()->currentText(), QString("RFC 4180"));
    next->btn_ParametreKaydet->click();
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(settings.readAll().contains("csvlehcesi = rfc4180"));
  }

  // After saving a CSV for a Turkish spreadsheet, the window names the columns whose codes the
  // spreadsheet changes into numbers.
  void changedColumnsNamed() {
    ReplyTableView view;
    view.setReply(std::make_shared<const WsValue>(
        readJsonReply("[{\"kod\":\"007\",\"tutar\":1.5,\"barkod\":\"0690000000017\"},{\"kod\":\"A\",\"tutar\":2}]")));
    view.showTable();
    QVERIFY(view.model());
    const QString file = fixture->homeDir() + "/kod.csv";
    QSignalSpy finished(&view, &ReplyTableView::exportFinished);
    Dialogs::clearShown();
    Dialogs::setNextFile(file);
    view.csvButton()->click();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().at(0).toString(), file);
    QCOMPARE(Dialogs::shown().back().title, QString("Tablo kaydedildi"));
    QCOMPARE(Dialogs::shown().back().text,
             QString("kod, barkod: bir hesap tablosu baştaki sıfırları siler; Excel olarak kaydedin"));
  }

  // A written export is said in the status line with its path and rows, its folder can be opened,
  // and the next export proposes the service's name and the day in that folder, in this window and
  // the next one.
  void exportSaysWhereAndRemembersFolder() {
    auto w = fixture->makeWindow();
    auto *views = w->findChild<QTabBar *>("tab_ReplyView");
    auto *view = w->findChild<ReplyTableView *>("wdg_ReplyTable");
    runService(*w, server, "scf_carikart_listele.json");
    views->setCurrentIndex(1);
    QVERIFY(view->model());
    const QString day = QDate::currentDate().toString("yyyy-MM-dd");
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(!view->openFolderButton()->isVisibleTo(view));

    const QString folder = fixture->homeDir() + "/disari";
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/cari.csv";
    Dialogs::clearShown();
    Dialogs::setNextFile(file);
    QSignalSpy finished(view, &ReplyTableView::exportFinished);
    view->csvButton()->click();
    QCOMPARE(Dialogs::shown().front().text, QDir(documents).filePath("scf_carikart_listele-" + day + ".csv"));
    QVERIFY(finished.wait(20000));
    QCOMPARE(w->lbl_ServisBilgiDurum->text(), exportWrittenText(file, qulonglong(view->model()->rowCount())));
    QVERIFY(w->lbl_ServisBilgiDurum->text().startsWith("Dışa aktarıldı: " + file + " ("));
    QCOMPARE(w->lbl_ServisBilgiDurum->styleSheet(), QString("color: green"));

    QVERIFY(view->openFolderButton()->isVisibleTo(view));
    view->openFolderButton()->click();
    QCOMPARE(Dialogs::openedUrls().back(), QUrl::fromLocalFile(folder));
    Dialogs::setNextOpenFails();
    view->openFolderButton()->click();
    QCOMPARE(Dialogs::shown().back().text, "Klasör açılamadı. Yol: " + folder);

    Dialogs::clearShown();
    view->xlsxButton()->click(); // cancelled: only the name proposed is looked at
    QCOMPARE(Dialogs::shown().front().text, folder + "/scf_carikart_listele-" + day + ".xlsx");
    QFile settings(w->settingsFile());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(settings.readAll().contains("disaaktarmaklasoru = " + folder.toUtf8() + "\n"));

    auto next = fixture->makeWindow();
    runService(*next, server, "scf_carikart_listele.json");
    next->findChild<QTabBar *>("tab_ReplyView")->setCurrentIndex(1);
    Dialogs::clearShown();
    next->findChild<ReplyTableView *>("wdg_ReplyTable")->csvButton()->click();
    QCOMPARE(Dialogs::shown().front().text, folder + "/scf_carikart_listele-" + day + ".csv");
  }

  void exportRowsGrouped_data() {
    QTest::addColumn<qulonglong>("rows");
    QTest::addColumn<QString>("said");
    QTest::newRow("few") << qulonglong(7) << "Dışa aktarıldı: /d/t.xlsx (7 satır)";
    QTest::newRow("thousands") << qulonglong(100000) << "Dışa aktarıldı: /d/t.xlsx (100.000 satır)";
    QTest::newRow("millions") << qulonglong(1234567) << "Dışa aktarıldı: /d/t.xlsx (1.234.567 satır)";
  }
  // The rows as Turkish groups them.
  void exportRowsGrouped() {
    QFETCH(qulonglong, rows);
    QFETCH(QString, said);
    QCOMPARE(exportWrittenText("/d/t.xlsx", rows), said);
  }

  // A file that cannot be written is said in a box of its own, and the export ends without a file.
  void unwritableFileSaid() {
    ReplyTableView view;
    view.setReply(std::make_shared<const WsValue>(readJsonReply("[{\"kod\":\"A\"}]")));
    view.showTable();
    QVERIFY(view.model());
    QSignalSpy finished(&view, &ReplyTableView::exportFinished);
    Dialogs::clearShown();
    Dialogs::setNextFile(fixture->homeDir() + "/yok/kod.csv");
    view.csvButton()->click();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().at(0).toString(), QString());
    const QString reason = finished.first().at(1).toString();
    QVERIFY(!reason.isEmpty());
    QCOMPARE(Dialogs::shown().back().title, QString("Tablo kaydedilemedi"));
    QCOMPARE(Dialogs::shown().back().text, reason);
    QVERIFY(!QFile::exists(fixture->homeDir() + "/yok/kod.csv"));
  }
};

QTEST_MAIN(TestReplyTable)
#include "test_reply_table.moc"
