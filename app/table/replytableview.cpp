/*
 * Shows the record lists found in a reply as a sortable, filterable table, and lets the user step
 * into lists nested in cells and back out. setReply takes the tree and finds its lists, but the
 * model is built only when showTable is called. Opening a cell pushes the current view on a stack
 * of levels, and going back finds the list again by its path. Filtering runs on a worker whose
 * result is dropped once a newer filter, list or reply has raised its cancel flag. The sort and
 * filter of a top list are kept by column name and applied to the next reply of the same service.
 */
#include "app/table/replytableview.h"

#include "app/feedback/dialogs.h"
#include "app/table/recordtablemodel.h"
#include "common/failure.h"
#include "common/utf8path.h"
#include "table/csvexport.h"
#include "table/rowfilter.h"
#include "table/xlsxexport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>
#include <set>

namespace {
// An empty path means that the reply itself is the list: with 12 records it reads "(tüm cevap) (12
// kayıt)", or "Sorgu sonucu (12 kayıt)" for a query's results.
QString listLabel(const RecordList &list, bool queryResults) {
  const QString whole = queryResults ? QStringLiteral("Sorgu sonucu") : QStringLiteral("(tüm cevap)");
  return QStringLiteral("%1 (%2 kayıt)")
      .arg(list.path.empty() ? whole : QString::fromStdString(pathAsShown(list.path)))
      .arg(list.records);
}

} // namespace

ReplyTableView::ReplyTableView(QWidget *parent) : QWidget(parent) {
  lists = new QComboBox(this);
  lists->setToolTip(QStringLiteral("Cevaptaki kayıt listeleri"));
  back = new QPushButton(QStringLiteral("Geri"), this);
  back->setToolTip(QStringLiteral("Bir önceki tabloya dön"));
  back->setEnabled(false);
  pathLabel = new QLabel(this);
  filter = new QLineEdit(this);
  filter->setPlaceholderText(QStringLiteral("Tabloda süz"));
  filter->setClearButtonEnabled(true);
  filterColumn = new QComboBox(this);
  filterColumn->setToolTip(QStringLiteral("Süzgecin baktığı sütun"));
  ignoreMarks = new QCheckBox(QStringLiteral("Harf işaretlerini yok say"), this);
  ignoreMarks->setToolTip(QStringLiteral("\"kilic\" \"Kılıç\" kaydını, \"IZMIR\" \"İzmir\" kaydını bulur"));
  rowCount = new QLabel(this);
  table_ = new QTableView(this);
  table_->setSortingEnabled(true);
  table_->horizontalHeader()->setSortIndicatorShown(true);
  // Section -1 means no sorted column, so records stand in the list's own order until a header is
  // clicked.
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table_->horizontalHeader()->setSectionsMovable(false);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  // With fixed heights the view can place its rows without measuring their contents, which matters
  // for long lists.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setWordWrap(false);
  copy = new QPushButton(QStringLiteral("Kopyala"), this);
  copy->setToolTip(QStringLiteral("Seçili hücreleri sekmeyle ayrılmış metin olarak kopyala (Ctrl+C)"));
  dialect = new QComboBox(this);
  // The dialect's name is the item data, by which setCsvDialect and csvDialect find the entry; the
  // visible text can change freely.
  dialect->addItem(QStringLiteral("Excel (Türkçe)"), QString::fromUtf8(csvDialectName(CsvDialect::ExcelTurkish)));
  dialect->addItem(QStringLiteral("RFC 4180"), QString::fromUtf8(csvDialectName(CsvDialect::Rfc4180)));
  dialect->setItemData(0,
                       QStringLiteral("Türkçe ayarlı bir hesap tablosu için: alanlar arasında \";\", ondalık virgül, "
                                      "DOĞRU/YANLIŞ, boş değerler boş hücre"),
                       Qt::ToolTipRole);
  dialect->setItemData(1, QStringLiteral("Programlar için: alanlar arasında \",\", değerler cevaptaki gibi"),
                       Qt::ToolTipRole);
  dialect->setToolTip(QStringLiteral("CSV'yi kim okuyacak"));
  csv = new QPushButton(QStringLiteral("CSV olarak kaydet"), this);
  xlsx = new QPushButton(QStringLiteral("Excel olarak kaydet"), this);
  openFolder = new QPushButton(QStringLiteral("Klasörü aç"), this);
  openFolder->setToolTip(QStringLiteral("Son dışa aktarılan dosyanın klasörünü aç"));
  openFolder->setVisible(false);

  auto *top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(lists, 2);
  top->addWidget(back);
  top->addWidget(pathLabel, 1);
  auto *filterRow = new QHBoxLayout;
  filterRow->setContentsMargins(0, 0, 0, 0);
  filterRow->addWidget(filter, 2);
  filterRow->addWidget(filterColumn, 1);
  filterRow->addWidget(ignoreMarks);
  filterRow->addWidget(rowCount);
  auto *bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(copy);
  bottom->addWidget(openFolder);
  bottom->addStretch(1);
  bottom->addWidget(dialect);
  bottom->addWidget(csv);
  bottom->addWidget(xlsx);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);
  layout->addLayout(filterRow);
  layout->addWidget(table_, 1);
  layout->addLayout(bottom);

  // A combo box emits activated for the user's choice only, so code that sets an index must do the
  // follow-up work itself. The filter's textChanged and the check box's toggled fire for changes
  // made by code too, hence the signal blockers further down.
  connect(lists, &QComboBox::activated, this, &ReplyTableView::listChosen);
  connect(back, &QPushButton::clicked, this, &ReplyTableView::goBack);
  connect(filter, &QLineEdit::textChanged, this, &ReplyTableView::applyFilter);
  connect(filterColumn, &QComboBox::activated, this, &ReplyTableView::applyFilter);
  connect(ignoreMarks, &QCheckBox::toggled, this, &ReplyTableView::applyFilter);
  connect(table_, &QTableView::doubleClicked, this, &ReplyTableView::openCell);
  connect(copy, &QPushButton::clicked, this, &ReplyTableView::copySelection);
  connect(csv, &QPushButton::clicked, this, &ReplyTableView::exportCsv);
  connect(xlsx, &QPushButton::clicked, this, &ReplyTableView::exportXlsx);
  connect(openFolder, &QPushButton::clicked, this, [this] {
    if (!lastExport_.isEmpty())
      Dialogs::openOrSayWhere(QUrl::fromLocalFile(QFileInfo(lastExport_).absolutePath()));
  });
  connect(dialect, &QComboBox::activated, this, [this] { emit csvDialectChosen(csvDialect()); });
  // Ctrl+C copies the whole selection, not only the current cell as the view itself would.
  table_->installEventFilter(this);
}

ReplyTableView::~ReplyTableView() = default;

bool ReplyTableView::eventFilter(QObject *watched, QEvent *event) {
  if (watched == table_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
    copySelection();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ReplyTableView::setReply(std::shared_ptr<const WsValue> reply, bool queryResults, bool readLater) {
  stopFilter();
  // This must come before anything is cleared, since rememberTop reads the model, the filter and
  // the header. Inside a nested list it is skipped: openCell has already remembered the top list
  // when it was left.
  if (built_ && levels_.empty())
    rememberTop();
  readLater_ = readLater && reply == nullptr;
  reply_ = std::move(reply);
  // The entries point into the tree that reply_ holds, so both are replaced together.
  lists_ = reply_ ? findRecordLists(*reply_) : std::vector<RecordList>{};
  levels_.clear();
  built_ = false;
  lists->clear();
  for (const RecordList &list : lists_)
    lists->addItem(listLabel(list, queryResults));
  lists->setEnabled(lists_.size() > 1);
  // The view lets go of the model before it is deleted.
  table_->setModel(nullptr);
  delete model_;
  model_ = nullptr;
  // Clearing a filled filter calls applyFilter, which returns at once because model_ is already
  // null.
  filter->clear();
  updateCount();
}

void ReplyTableView::showTable() {
  // Builds once for a reply: coming back to the table later keeps the list, sort and filter as
  // they were.
  if (built_ || lists_.empty())
    return;
  built_ = true;
  // The service is noted when the table is built, because exportService_ may already name the next
  // reply's service when setReply remembers this table.
  shownService_ = exportService_;
  // The list chosen for the last reply of the same service, with its sort and filter, while it is
  // still there.
  int index = lists->currentIndex() < 0 ? 0 : lists->currentIndex();
  bool again = false;
  if (kept_ && kept_->service == shownService_)
    for (std::size_t i = 0; i < lists_.size(); ++i)
      if (QString::fromStdString(lists_[i].path) == kept_->listPath) {
        index = static_cast<int>(i);
        again = true;
        break;
      }
  // This does not emit activated, so listChosen is called directly.
  lists->setCurrentIndex(index);
  listChosen(index);
  if (again)
    restoreTop();
}

void ReplyTableView::rememberTop() {
  if (model_ == nullptr)
    return;
  Kept kept;
  kept.service = shownService_;
  kept.listPath = path_;
  const int sorted = table_->horizontalHeader()->sortIndicatorSection();
  // The sorted column and the filter's column are kept by name, as the next reply may have its
  // columns in another place.
  if (sorted >= 0 && sorted < model_->columnCount()) {
    kept.sortColumn = model_->table()->columnName(static_cast<std::size_t>(sorted));
    kept.sortOrder = table_->horizontalHeader()->sortIndicatorOrder();
  }
  kept.filter = filter->text();
  // Entry 0 is "Tüm sütunlar", so entry 3 stands for column 2. restoreTop adds the one back.
  if (filterColumn->currentIndex() > 0)
    kept.filterColumn = model_->table()->columnName(static_cast<std::size_t>(filterColumn->currentIndex() - 1));
  kept.ignoreMarks = ignoreMarks->isChecked();
  kept_ = std::move(kept);
}

void ReplyTableView::restoreTop() {
  if (model_ == nullptr || !kept_)
    return;
  const Kept kept = *kept_;
  const std::size_t columns = model_->table()->columnCount();
  // A column that this reply no longer has is skipped, and the rest is still restored.
  if (!kept.sortColumn.empty())
    if (const std::size_t c = model_->table()->columnOf(kept.sortColumn); c < columns)
      table_->sortByColumn(static_cast<int>(c), kept.sortOrder);
  if (!kept.filterColumn.empty())
    if (const std::size_t c = model_->table()->columnOf(kept.filterColumn); c < columns)
      filterColumn->setCurrentIndex(static_cast<int>(c) + 1);
  {
    // Blocked so that the filter does not start here with the text still missing.
    const QSignalBlocker marksBlocker(ignoreMarks);
    ignoreMarks->setChecked(kept.ignoreMarks);
  }
  // Set last, because the change of text starts applyFilter, which reads the column and the check
  // box. An empty kept text changes nothing after showList and starts no filter, and none is
  // needed.
  filter->setText(kept.filter);
}

// Cells are noted by record number, not by row on screen, so that they can be found again when
// sorting or filtering has moved the rows. The scroll positions are plain scroll bar values.
ReplyTableView::Place ReplyTableView::place() const {
  Place at;
  at.vertical = table_->verticalScrollBar()->value();
  at.horizontal = table_->horizontalScrollBar()->value();
  const QModelIndex current = table_->currentIndex();
  if (current.isValid())
    at.current = std::pair(model_->recordOf(current.row()), current.column());
  for (const QModelIndex &index : table_->selectionModel()->selectedIndexes())
    at.selected.emplace_back(model_->recordOf(index.row()), index.column());
  return at;
}

void ReplyTableView::restorePlace() {
  // Without a place waiting this does nothing, so applyFilter can call it after each filter.
  if (!pendingPlace_ || model_ == nullptr)
    return;
  const Place at = std::move(*pendingPlace_);
  pendingPlace_.reset();
  // The records' rows on screen now.
  std::vector<int> rowOf(model_->table()->rowCount(), -1);
  // The row order turned round: if the rows show records 4, 0 and 2, then rowOf[4] is 0, rowOf[0]
  // is 1 and rowOf[2] is 2. A record that the filter hides keeps -1 and gets an invalid index,
  // which is left out of the selection.
  const auto shown = model_->rows().rows();
  for (std::size_t r = 0; r < shown.size(); ++r)
    rowOf[shown[r]] = static_cast<int>(r);
  auto indexOf = [&](const std::pair<std::size_t, int> &cell) {
    return cell.first < rowOf.size() && rowOf[cell.first] >= 0 ? model_->index(rowOf[cell.first], cell.second)
                                                               : QModelIndex();
  };
  // The current cell is set with NoUpdate so that it does not select anything by itself; the
  // remembered cells are then selected in one step.
  QItemSelectionModel *selection = table_->selectionModel();
  if (at.current)
    if (const QModelIndex current = indexOf(*at.current); current.isValid())
      selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  QItemSelection cells;
  for (const auto &cell : at.selected)
    if (const QModelIndex index = indexOf(cell); index.isValid())
      cells.select(index, index);
  selection->select(cells, QItemSelectionModel::ClearAndSelect);
  table_->doItemsLayout(); // the scroll bars' ranges for the rows now shown
  // Scrolling comes last, since setting the current cell can itself scroll the view.
  table_->verticalScrollBar()->setValue(at.vertical);
  table_->horizontalScrollBar()->setValue(at.horizontal);
}

void ReplyTableView::listChosen(int index) {
  if (index < 0 || index >= static_cast<int>(lists_.size()))
    return;
  // Cleared before showList, which reads levels_ to decide on the path label and the back button.
  // A list chosen here is a top list with nothing to go back to.
  levels_.clear();
  showList(*lists_[static_cast<std::size_t>(index)].list,
           QString::fromStdString(lists_[static_cast<std::size_t>(index)].path));
}

void ReplyTableView::showList(const WsValue &list, const QString &path) {
  // A filter still running was started for the old list, and its flags do not fit the rows of the
  // new one.
  stopFilter();
  // A waiting place belongs to the list it was taken from. goBack therefore sets its own after
  // this call.
  pendingPlace_.reset();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto *next = new RecordTableModel(reply_, list, this);
  // The view gets the new model before the old one is deleted, so it does not point at a deleted
  // model in between.
  table_->setModel(next);
  delete model_;
  model_ = next;
  QApplication::restoreOverrideCursor();
  path_ = path;
  // Its elements counted from 1, as the rows are numbered.
  pathLabel->setText(levels_.empty() ? QString() : QString::fromStdString(pathAsShown(path.toStdString())));
  back->setEnabled(!levels_.empty());
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  const QSignalBlocker blocker(filterColumn);
  filterColumn->clear();
  filterColumn->addItem(QStringLiteral("Tüm sütunlar"));
  for (std::size_t c = 0; c < model_->table()->columnCount(); ++c)
    filterColumn->addItem(QString::fromStdString(model_->table()->columnName(c)));
  // Column widths from the header and the first screen of rows, not from every row.
  for (int c = 0; c < model_->columnCount(); ++c) {
    const QFontMetrics metrics = table_->fontMetrics();
    // Widths are in pixels. A header 40 wide asks for 64, a widest text of 90 among the first 50
    // rows asks for 102, so the column gets 102; nothing goes beyond 300.
    int width = metrics.horizontalAdvance(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 24;
    for (int r = 0; r < std::min(model_->rowCount(), 50); ++r)
      width = std::max(width,
                       metrics.horizontalAdvance(model_->data(model_->index(r, c), Qt::DisplayRole).toString()) + 12);
    table_->setColumnWidth(c, std::min(width, 300));
  }
  {
    // The new model already shows all its rows, so emptying the filter must not run applyFilter.
    const QSignalBlocker filterBlocker(filter);
    filter->clear();
  }
  updateCount();
}

void ReplyTableView::stopFilter() {
  // This raises the flag and does not wait for the worker. The worker shares ownership of the
  // flag, so letting go of it here is no danger to a filter still running.
  if (filterCancel_)
    *filterCancel_ = true;
  filterCancel_.reset();
}

void ReplyTableView::applyFilter() {
  stopFilter();
  if (model_ == nullptr)
    return;
  const std::string text = filter->text().toStdString();
  // Entry 0 gives -1, which means all columns; entry 1 gives column 0.
  const int chosen = filterColumn->currentIndex() - 1;
  const std::optional<std::size_t> column = chosen < 0 ? std::nullopt : std::optional<std::size_t>(chosen);
  if (text.empty()) {
    // With no text there is nothing to match, so all rows return at once without a worker.
    model_->setKept({});
    updateCount();
    restorePlace();
    emit filterApplied();
    return;
  }
  // On a worker, so that typing never waits for a large table; the next keystroke stops it.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  filterCancel_ = cancel;
  // Holds the worker's answer, one flag for each record; it stays without a value if the matching
  // gives none. It is shared because the worker and the finished handler both outlive this call.
  auto kept = std::make_shared<std::optional<std::vector<char>>>();
  const bool marks = ignoreMarks->isChecked();
  std::shared_ptr<const RecordTable> records = model_->table();
  std::shared_ptr<const WsValue> owner = model_->owner();
  QThread *worker = QThread::create([=] {
    *kept = matchingRows(*records, text, column, cancel.get(), marks);
    (void)owner; // the tree stays while the worker reads it
  });
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  connect(worker, &QThread::finished, this, [=, this] {
    // The flag is tested again here, because a filter may be stopped after its worker has ended
    // but before this handler runs. Its flags could then belong to another list or an older text.
    if (*cancel || !*kept || model_ == nullptr)
      return;
    filterCancel_.reset();
    model_->setKept(std::move(**kept));
    updateCount();
    restorePlace();
    emit filterApplied();
  });
  rowCount->setText(QStringLiteral("Süzülüyor…"));
  worker->start();
}

void ReplyTableView::updateCount() {
  if (model_ == nullptr) {
    // Without a model there are three cases: lists were found but the table is not built yet,
    // which leaves the text empty; the tree is still to be read; or the reply has no list.
    rowCount->setText(!lists_.empty() ? QString()
                      : readLater_    ? QStringLiteral("Kayıtlar okunuyor…")
                                      : QStringLiteral("Bu cevapta kayıt listesi yok"));
    return;
  }
  const std::size_t shown = model_->rows().size(), all = model_->table()->rowCount();
  rowCount->setText(shown == all ? QStringLiteral("%1 kayıt").arg(all)
                                 : QStringLiteral("%1 / %2 kayıt").arg(shown).arg(all));
}

void ReplyTableView::openCell(const QModelIndex &index) {
  if (model_ == nullptr)
    return;
  const WsValue *v = model_->cell(index);
  if (v == nullptr || !isRecordList(*v) || v->elements().empty())
    return;
  // The record and the column name are taken now, because showList deletes the model that index
  // belongs to. The value v stays valid, as it lives in the tree held by reply_.
  const std::size_t record = model_->recordOf(index.row());
  const std::string column = model_->table()->columnName(static_cast<std::size_t>(index.column()));
  // Only the top list is remembered for the next reply, so this is skipped when going deeper.
  if (levels_.empty())
    rememberTop();
  // Pushed before showList, which empties the filter and the sort and enables the back button
  // because levels_ is no longer empty.
  levels_.push_back({path_, filter->text(), filterColumn->currentIndex(), ignoreMarks->isChecked(),
                     table_->horizontalHeader()->sortIndicatorSection(),
                     table_->horizontalHeader()->sortIndicatorOrder(), place()});
  // The list left is found again by its path when coming back.
  showList(*v, QString::fromStdString(memberPath(elementPath(path_.toStdString(), record), column)));
}

void ReplyTableView::goBack() {
  if (levels_.empty() || reply_ == nullptr)
    return;
  const Level level = levels_.back();
  // Taken off before showList, so that the label and the back button fit the depth returned to:
  // leaving the first nested list empties the label and disables the button.
  levels_.pop_back();
  const WsValue *list = valueAtPath(*reply_, level.path.toStdString());
  if (list == nullptr)
    return;
  showList(*list, level.path);
  // The column number can be used as it is, because the same list of the same reply has the same
  // columns.
  if (level.sortColumn >= 0)
    table_->sortByColumn(level.sortColumn, level.sortOrder);
  filterColumn->setCurrentIndex(level.filterColumn);
  {
    const QSignalBlocker marksBlocker(ignoreMarks);
    ignoreMarks->setChecked(level.ignoreMarks);
  }
  // The scroll and the selection come back once the filter's rows are on screen.
  pendingPlace_ = level.place;
  // A text that is not empty starts applyFilter, and the place returns when its worker is done. An
  // empty one changes nothing after showList and emits no signal, so the place is restored
  // directly below.
  filter->setText(level.filter);
  if (level.filter.isEmpty())
    restorePlace();
}

QString ReplyTableView::selectedText() const {
  if (model_ == nullptr)
    return {};
  const QModelIndexList selected = table_->selectionModel()->selectedIndexes();
  // The sets put rows and columns in screen order and drop repeats. Selecting row 0, column 0 and
  // row 2, column 3 gives two lines of two cells, where the two unselected crossings are passed as
  // nullptr, so that the columns stay aligned.
  std::set<int> rows, columns;
  std::set<std::pair<int, int>> cells;
  for (const QModelIndex &index : selected) {
    rows.insert(index.row());
    columns.insert(index.column());
    cells.insert({index.row(), index.column()});
  }
  std::string out;
  DelimitedRow line(out, '\t');
  for (const int r : rows) {
    for (const int c : columns)
      line.cell(cells.contains({r, c}) ? model_->cell(model_->index(r, c)) : nullptr);
    line.end("\n");
  }
  return QString::fromStdString(out);
}

void ReplyTableView::copySelection() {
  const QString text = selectedText();
  // With nothing selected the clipboard keeps what it had.
  if (!text.isEmpty())
    QApplication::clipboard()->setText(text);
}
