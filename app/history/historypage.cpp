/*
 * Builds the history page, fills its table from the run store, and writes new runs on a single
 * worker thread. A finished write is posted back to the GUI thread, where refresh reads the list
 * again, rebuilds the rows with their filter texts, applies the filter and fits the table's width.
 * The page opens its own store lazily through store(), while each write opens another on the
 * worker. Actions on chosen rows first check that the page's store is still on its file, because
 * the run ids in the table belong to the file they were read from.
 */
#include "app/history/historypage.h"

#include "app/feedback/dialogs.h"
#include "app/history/diffview.h"
#include "app/history/historytexts.h"
#include "app/replyview/releaseonworker.h"
#include "app/replyview/replypane.h"
#include "common/failure.h"
#include "common/utf8path.h"
#include "history/historyerror.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace {

// No wrapping and a fixed-width font keep the indentation of laid-out text readable.
QPlainTextEdit *readOnlyPane(QWidget *parent) {
  auto *pane = new QPlainTextEdit(parent);
  pane->setReadOnly(true);
  pane->setLineWrapMode(QPlainTextEdit::NoWrap);
  pane->setFont(QFont(QStringLiteral("Monospace")));
  return pane;
}

constexpr int kServiceColumn = 1;
// Sizes both the table and the cells array in refresh; the header labels must match it in number
// and order.
constexpr int kColumns = 6;

} // namespace

HistoryPage::HistoryPage(std::filesystem::path databaseFile, QWidget *parent)
    : QWidget(parent), file_(std::move(databaseFile)) {
  setObjectName(QStringLiteral("pg_Gecmis"));
  // One thread writes the runs one after another, in the order they were queued, so two writes of
  // this page never compete for the file.
  writer_.setMaxThreadCount(1);

  txt_GecmisAra = new QLineEdit(this);
  txt_GecmisAra->setPlaceholderText(QStringLiteral("Süz"));
  btn_GecmisAc = new QPushButton(QStringLiteral("Aç"), this);
  btn_Karsilastir = new QPushButton(QStringLiteral("Karşılaştır"), this);
  txt_YoksayilanAnahtarlar = new QLineEdit(this);
  txt_YoksayilanAnahtarlar->setPlaceholderText(QStringLiteral("Karşılaştırmada yok sayılan anahtarlar (virgülle)"));
  btn_FarkOnceki = new QPushButton(QStringLiteral("Önceki fark"), this);
  btn_FarkSonraki = new QPushButton(QStringLiteral("Sonraki fark"), this);
  btn_GecmisTemizle = new QPushButton(QStringLiteral("Geçmişi temizle"), this);
  lbl_GecmisBilgi = new QLabel(this);

  tbl_Gecmis = new QTableWidget(0, kColumns, this);
  tbl_Gecmis->setHorizontalHeaderLabels({QStringLiteral("Zaman"), QStringLiteral("Servis"), QStringLiteral("Kod"),
                                         QStringLiteral("Süre (sn)"), QStringLiteral("Boyut (KB)"),
                                         QStringLiteral("Kayıt")});
  tbl_Gecmis->setSelectionBehavior(QAbstractItemView::SelectRows);
  tbl_Gecmis->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tbl_Gecmis->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tbl_Gecmis->verticalHeader()->setVisible(false);
  // Every column as wide as its content; the service takes what is left (fitTableWidth sees that
  // there is enough).
  tbl_Gecmis->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Must follow the call above, which sets the mode of every section and would undo this one.
  tbl_Gecmis->horizontalHeader()->setSectionResizeMode(kServiceColumn, QHeaderView::Stretch);

  txe_GecmisIstek = readOnlyPane(this);
  txe_GecmisCevap = readOnlyPane(this);
  txe_Fark = new DiffView(this);
  lbl_FarkBaslik = new QLabel(this);
  // Service names and titles are shown literally; with automatic detection, text that looks like
  // markup would be rendered.
  lbl_FarkBaslik->setTextFormat(Qt::PlainText);
  lbl_FarkBaslik->setWordWrap(true); // a long service name must not hold the panes wide
  lbl_FarkBaslik->setFont(txe_Fark->font());
  lbl_FarkBaslik->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // The reply pane: the query field over the editor, the large-reply view in the editor's place. The
  // page has no cancel button: Escape stops a wait.
  auto *replyBox = new QWidget;
  auto *replyLayout = new QVBoxLayout(replyBox);
  replyLayout->setContentsMargins(0, 0, 0, 0);
  txe_GecmisCevap->setObjectName(QStringLiteral("txe_GecmisCevap"));
  replyLayout->addWidget(txe_GecmisCevap, 1);
  ReplyPane::Widgets widgets;
  widgets.editor = txe_GecmisCevap;
  widgets.box = replyLayout;
  widgets.viewName = QStringLiteral("lrv_GecmisCevap");
  widgets.status = lbl_GecmisBilgi;
  ReplyPane::Sizes sizes;
  // Functions rather than values, so that a limit changed on the page after construction is seen
  // the next time the pane asks.
  sizes.largeReplyBytes = [this] { return largeReplyBytes; };
  sizes.inPartsBytes = [this] { return inPartsBytes; };
  replyPane = new ReplyPane(std::move(widgets), std::move(sizes), this);
  lrv_GecmisCevap = replyPane->largeView();
  // The query file lies in the same folder as the history database.
  queryField = replyPane->addQueryField(QString::fromStdString((file_.parent_path() / "sorgular.json").string()));

  auto *runPanes = new QSplitter(Qt::Vertical);
  runPanes->addWidget(txe_GecmisIstek);
  runPanes->addWidget(replyBox);
  runPanes->setStretchFactor(1, 3);
  stk_GecmisGorunum = new QStackedWidget(this);
  // The order of adding fixes the indexes: 0 is the run's request and reply, 1 the comparison.
  // fitTableWidth and the comparison code rely on 1.
  stk_GecmisGorunum->addWidget(runPanes);
  auto *comparison = new QWidget;
  auto *comparisonLayout = new QVBoxLayout(comparison);
  comparisonLayout->setContentsMargins(0, 0, 0, 0);
  comparisonLayout->addWidget(lbl_FarkBaslik);
  comparisonLayout->addWidget(txe_Fark, 1);
  stk_GecmisGorunum->addWidget(comparison);
  // Connected only after both panes are added: the first addWidget makes its pane current and
  // emits currentChanged, and fitTableWidth would then use split_ while it is still null.
  connect(stk_GecmisGorunum, &QStackedWidget::currentChanged, this, &HistoryPage::fitTableWidth);

  auto *tools = new QHBoxLayout;
  tools->addWidget(txt_GecmisAra, 1);
  tools->addWidget(btn_GecmisAc);
  tools->addWidget(btn_Karsilastir);
  tools->addWidget(txt_YoksayilanAnahtarlar, 1);
  tools->addWidget(btn_FarkOnceki);
  tools->addWidget(btn_FarkSonraki);
  tools->addWidget(btn_GecmisTemizle);
  split_ = new QSplitter(Qt::Horizontal);
  split_->addWidget(tbl_Gecmis);
  split_->addWidget(stk_GecmisGorunum);
  split_->setStretchFactor(1, 2);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addWidget(split_, 1);
  layout->addWidget(lbl_GecmisBilgi);

  connect(txt_GecmisAra, &QLineEdit::textChanged, this, &HistoryPage::txt_GecmisAra_changed);
  connect(btn_GecmisAc, &QPushButton::clicked, this, &HistoryPage::btn_GecmisAc_clicked);
  connect(tbl_Gecmis, &QTableWidget::cellDoubleClicked, this, &HistoryPage::btn_GecmisAc_clicked);
  connect(btn_Karsilastir, &QPushButton::clicked, this, &HistoryPage::btn_Karsilastir_clicked);
  connect(btn_GecmisTemizle, &QPushButton::clicked, this, &HistoryPage::btn_GecmisTemizle_clicked);
  connect(btn_FarkOnceki, &QPushButton::clicked, this, &HistoryPage::btn_FarkOnceki_clicked);
  connect(btn_FarkSonraki, &QPushButton::clicked, this, &HistoryPage::btn_FarkSonraki_clicked);
  // F11 and F12 step through the differences while the page has the focus; elsewhere they stay the
  // search's keys.
  auto *previous = new QShortcut(QKeySequence(Qt::Key_F11), this);
  previous->setContext(Qt::WidgetWithChildrenShortcut);
  connect(previous, &QShortcut::activated, this, &HistoryPage::btn_FarkOnceki_clicked);
  auto *next = new QShortcut(QKeySequence(Qt::Key_F12), this);
  next->setContext(Qt::WidgetWithChildrenShortcut);
  connect(next, &QShortcut::activated, this, &HistoryPage::btn_FarkSonraki_clicked);

  // Last, since it fills the table, reads the filter field and may write to the information label.
  // The width is not fitted yet, as the page is not visible; showEvent does that.
  refresh();
}

// A queued write posts its result to this page, so the page must outlive the writes. Results
// posted but not yet delivered are discarded with the object.
HistoryPage::~HistoryPage() { writer_.waitForDone(); }

// A HistoryError with a user text gives "lead: reason — english"; another exception, or a reason
// without a text, gives "lead: english".
void HistoryPage::sayFailure(const QString &lead, const std::exception &failure) {
  const QString english = QString::fromStdString(failure.what());
  const auto *history = dynamic_cast<const HistoryError *>(&failure);
  const QString reason = history ? QString::fromStdString(historyReasonUserText(history->reason())) : QString();
  // The texts go in with a single arg call, so a "%1" inside a failure's text is not taken for a
  // placeholder.
  lbl_GecmisBilgi->setText(reason.isEmpty() ? QStringLiteral("%1: %2").arg(lead, english)
                                            : QStringLiteral("%1: %2 — %3").arg(lead, reason, english));
}

// A failed opening leaves store_ null, so the next call tries again. Callers must handle null each
// time.
HistoryStore *HistoryPage::store() {
  // Until the first run is recorded there is nothing to read, and nothing is created on disk.
  std::error_code missing;
  // The error_code overload does not throw; a path that cannot be examined counts as absent here.
  if (!store_ && !std::filesystem::exists(file_, missing))
    return nullptr;
  if (!store_) {
    try {
      store_ = std::make_unique<HistoryStore>(file_);
      if (store_->setAsideFile())
        lbl_GecmisBilgi->setText(QStringLiteral("Bozuk geçmiş dosyası kenara alındı: %1")
                                     .arg(QString::fromStdString(store_->setAsideFile()->string())));
    } catch (const std::exception &failure) {
      sayFailure(QStringLiteral("Geçmiş okunamadı"), failure);
      std::cerr << "History cannot be opened: " << failure.what() << std::endl;
      return nullptr;
    }
  }
  return store_.get();
}

// Writes to the label only when the open store reports such a file, so an ordinary refresh leaves
// the current message alone.
void HistoryPage::saySetAsideElsewhere() {
  const std::optional<std::filesystem::path> aside = store_ ? store_->takeSetAsideElsewhere() : std::nullopt;
  if (!aside)
    return;
  lbl_GecmisBilgi->setText(
      QStringLiteral("Geçmiş dosyası bozuk olduğu için kenara alındı: %1; yeni bir geçmiş başlatıldı.")
          .arg(QString::fromStdString(utf8FromPath(*aside))));
}

bool HistoryPage::readAnewWhenSetAside() {
  // Without an open store there is no older file whose rows could be out of date.
  if (!store_ || store_->onItsFile())
    return false;
  refresh();
  return true;
}

// The task owns copies of what it needs: the path, and the facts moved into it. It opens its own
// store, because store_ belongs to the GUI thread, and it uses the page only as the target of the
// posted result. The lambda is mutable so that the facts can be moved on and then emptied.
void HistoryPage::recordRun(RunFacts facts) {
  writer_.start([this, file = file_, facts = std::move(facts)]() mutable {
    QString failureText;
    // The window may have let that reply go meanwhile: then it is taken apart here, and its pages must
    // go back to the system as they do when the window lets a reply go.
    const bool sharedReply = facts.sharedReplyBytes != nullptr;
    // An exception must not leave the task, since on a pool thread it would end the program. It is
    // carried to the GUI thread as text instead.
    try {
      HistoryStore writerStore(file);
      writerStore.record(makeRunRecord(std::move(facts)));
    } catch (const std::exception &failure) {
      failureText = QString::fromStdString(failure.what());
      // Empty text means success below, so a failure without a message needs some words of its
      // own.
      if (failureText.isEmpty())
        failureText = QStringLiteral("unknown failure");
    }
    // Drops what the task still holds, also after a failed write, before freed pages are given
    // back; memory still in use could not be returned.
    facts = RunFacts{};
    if (sharedReply)
      giveFreedPagesBack();
    // Widgets, store_ and failureReported_ belong to the GUI thread, so the result is queued there
    // rather than handled on the worker.
    QMetaObject::invokeMethod(
        this,
        [this, failureText] {
          if (failureText.isEmpty()) {
            refresh();
            return;
          }
          std::cerr << "History not written: " << failureText.toStdString() << std::endl;
          // Each failed write goes to the error stream, but the signal is emitted for the first
          // one only during the page's life.
          if (!failureReported_) {
            failureReported_ = true;
            emit historyWriteFailed(failureText);
          }
        },
        Qt::QueuedConnection);
  });
}

// Call it on the GUI thread. Waiting alone leaves the results in the event queue; sending the
// posted events runs their refresh before this returns.
void HistoryPage::waitForRecording() {
  writer_.waitForDone();
  QCoreApplication::sendPostedEvents(this);
}

// The table is rebuilt from nothing. When there is no store, or the list cannot be read, runs
// stays empty and the table is emptied too.
void HistoryPage::refresh() {
  HistoryStore *history = store();
  std::vector<RunSummary> runs;
  if (history != nullptr) {
    try {
      runs = history->list();
    } catch (const std::exception &failure) {
      sayFailure(QStringLiteral("Geçmiş okunamadı"), failure);
    }
    // After the list is read, so this message replaces a read failure shown just before it.
    saySetAsideElsewhere();
  }
  tbl_Gecmis->setUpdatesEnabled(false);
  tbl_Gecmis->clearContents();
  tbl_Gecmis->setRowCount(int(runs.size()));
  // rowTexts_ runs parallel to the table: entry n holds the filter text of row n, so both are
  // rebuilt together.
  rowTexts_.clear();
  rowTexts_.reserve(int(runs.size()));
  for (int row = 0; row < int(runs.size()); ++row) {
    const RunSummary &run = runs[std::size_t(row)];
    // A run without a code shows "hata" if it failed and nothing otherwise. A reply of 1536 bytes
    // reads "1.50", and 0.5 seconds reads "0.5000".
    const QString cells[kColumns] = {timeText(run.timeMs),
                                     QString::fromStdString(run.service),
                                     run.code ? QString::fromStdString(*run.code)
                                              : (run.failed ? QStringLiteral("hata") : QString()),
                                     QString::number(run.elapsedSeconds, 'f', 4),
                                     QString::number(double(run.replySize) / 1024, 'f', 2),
                                     run.records ? QString::number(*run.records) : QString()};
    for (int column = 0; column < kColumns; ++column) {
      auto *item = new QTableWidgetItem(cells[column]);
      // From the fourth column on the cells are numbers, aligned right so that their digits line
      // up.
      if (column >= 3)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      tbl_Gecmis->setItem(row, column, item);
    }
    // The first cell carries the run's id and reply size as data; selectedRuns and rowOfRun find a
    // run by this id, not by its row number.
    tbl_Gecmis->item(row, 0)->setData(Qt::UserRole, qint64(run.id));
    tbl_Gecmis->item(row, 0)->setData(kReplySizeRole, qint64(run.replySize));
    // The tab between cells keeps a typed word from matching across the end of one cell and the
    // start of the next.
    QString rowText = QStringList(std::begin(cells), std::end(cells)).join(QChar('\t'));
    if (run.profile) { // the server profile: named on the service, and found by the filter
      const QString profile = QString::fromStdString(*run.profile);
      tbl_Gecmis->item(row, kServiceColumn)->setToolTip(QStringLiteral("Profil: %1").arg(profile));
      rowText += QChar('\t') + profile;
    }
    rowTexts_ << rowText.toLower();
  }
  tbl_Gecmis->setUpdatesEnabled(true);
  // A row's hidden state stays with its position, not its run, so it must be worked out again for
  // the new rows.
  txt_GecmisAra_changed();
  fitTableWidth();
}

int HistoryPage::tableWidthForContent() const {
  // QTableView makes sizeHintForColumn protected, while the base class has it public; the virtual
  // call still reaches the table's own version.
  const QAbstractItemView *view = tbl_Gecmis;
  const QHeaderView *header = tbl_Gecmis->horizontalHeader();
  // Room for the vertical scroll bar too, so that a growing list never pushes a column out of sight.
  int width = 2 * tbl_Gecmis->frameWidth() + tbl_Gecmis->verticalScrollBar()->sizeHint().width();
  // Each column needs the wider of its cells and its heading: 80 for the cells and 95 for the
  // heading count as 95.
  for (int column = 0; column < kColumns; ++column)
    width += std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
  return width;
}

int HistoryPage::readableDifferenceWidth() const {
  return 60 * txe_Fark->fontMetrics().horizontalAdvance(QLatin1Char('0')) + 2 * txe_Fark->frameWidth() +
         txe_Fark->verticalScrollBar()->sizeHint().width();
}

// Runs on showing, on resizing, on a change of view and after a refresh. It moves the splitter
// only when a side is too narrow; a table wider than its content is left alone while the other
// side has its width.
void HistoryPage::fitTableWidth() {
  const int total = split_->width() - split_->handleWidth();
  // Before the page is shown the splitter's width means little.
  if (!isVisible() || total <= 0)
    return;
  // The run's panes keep at least a fifth of the page; a comparison keeps 60 characters of the
  // difference, the table scrolling meanwhile if it must. The splitter lets the user change either.
  const bool comparing = stk_GecmisGorunum->currentIndex() == 1;
  int kept = total / 5;
  // With a total of 1000 and a readable width of 500, a run keeps 200 and a comparison max(200,
  // min(500, 800)) = 500. Content of 700 then gets min(700, 800) = 700 beside a run and 500 beside
  // a comparison. The four-fifths limit leaves the table something on a narrow page.
  if (comparing)
    kept = std::max(kept, std::min(readableDifferenceWidth(), total * 4 / 5));
  const int wanted = std::min(tableWidthForContent(), total - kept);
  // A division the user chose stays until the content, the view or the page's width changes.
  const std::pair<int, int> fit{wanted, total};
  const bool tooNarrow = tbl_Gecmis->width() < wanted;
  const bool paneTooNarrow = comparing && stk_GecmisGorunum->width() < kept;
  // The same pair as last time means that the user has moved the splitter since, or that it could
  // not give the width asked for; trying again would override the one or repeat the other.
  if ((!tooNarrow && !paneTooNarrow) || fit == lastFit_)
    return;
  lastFit_ = fit;
  split_->setSizes({wanted, total - wanted});
}

void HistoryPage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  readAnewWhenSetAside(); // while the page was hidden
  fitTableWidth();
}

void HistoryPage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  fitTableWidth();
}

// A run hidden by the filter gives -1, just like an absent one.
int HistoryPage::rowOfRun(std::int64_t id) const {
  for (int row = 0; row < tbl_Gecmis->rowCount(); ++row)
    if (tbl_Gecmis->item(row, 0)->data(Qt::UserRole).toLongLong() == id)
      return tbl_Gecmis->isRowHidden(row) ? -1 : row;
  return -1;
}

// The filter is trimmed and lowered like the stored row texts, so " ABC " finds "abc" in any cell
// or in the profile name. An empty filter shows every row.
void HistoryPage::txt_GecmisAra_changed() {
  const QString filter = txt_GecmisAra->text().trimmed().toLower();
  for (int row = 0; row < rowTexts_.size(); ++row)
    tbl_Gecmis->setRowHidden(row, !filter.isEmpty() && !rowTexts_[row].contains(filter));
}

void HistoryPage::btn_GecmisTemizle_clicked() {
  if (Dialogs::ask(QStringLiteral("Geçmişi temizle"),
                   QStringLiteral("Tüm çalıştırma geçmişi silinecektir, devam etmek ister misiniz?"),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return;
  // Runs still queued are written first; otherwise they would land after the clearing and
  // reappear. The store is asked for afterwards, since the first write may only now have created
  // the file.
  waitForRecording();
  HistoryStore *history = store();
  // If the file was replaced meanwhile, the user's consent was for the old list, so the new one is
  // shown and not cleared.
  if (history == nullptr || readAnewWhenSetAside())
    return;
  try {
    history->clear();
  } catch (const std::exception &failure) {
    lbl_GecmisBilgi->setText(QStringLiteral("Geçmiş temizlenemedi: %1").arg(QString::fromStdString(failure.what())));
  }
  txe_GecmisIstek->clear();
  replyPane->clear();
  txe_Fark->clear();
  // The block numbers point into the text just removed; forgetting them makes the stepping buttons
  // and keys do nothing.
  txe_Fark->forgetDifferences();
  lbl_FarkBaslik->clear();
  refresh();
}
