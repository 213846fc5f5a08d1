// The table's exports: the proposed file, the dialect, and the export itself on a worker with a
// progress dialog that can cancel.
#include "app/feedback/dialogs.h"
#include "app/table/recordtablemodel.h"
#include "app/table/replytableview.h"
#include "common/failure.h"
#include "common/utf8path.h"
#include "table/csvexport.h"
#include "table/xlsxexport.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {
// The core's outcome of a finished export, with the warnings in the window's words.
TableExportResult exportResult(const ExportOutcome &outcome) {
  TableExportResult result;
  // A cancelled export carries no warnings. The file and the row count are not known here; the
  // worker in runExport fills them in.
  if (outcome.cancelled) {
    result.kind = TableExportResult::Kind::Cancelled;
    return result;
  }
  if (outcome.cutCells > 0)
    result.warnings
        << QStringLiteral("%1 hücre Excel'in 32.767 karakter sınırına göre kısaltıldı.").arg(outcome.cutCells);
  if (!outcome.numberColumns.empty())
    result.warnings << QString::fromStdString(numberColumnsWarning(outcome.numberColumns));
  return result;
}
} // namespace

// A service "sales/orders.JSON" gives the name "orders": the folder part goes, then the five
// characters of the ending, whatever their case. The day and the format's ending are then added to
// it.
QString proposedExportFile(const QString &service, const QString &folder, const QDate &day, bool asXlsx) {
  QString name = QFileInfo(service).fileName();
  if (name.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
    name.chop(5);
  if (name.isEmpty())
    name = QStringLiteral("tablo");
  QString place = folder;
  if (place.isEmpty())
    place = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Qt may know no documents folder and return an empty path; the home folder is the last resort.
  if (place.isEmpty())
    place = QDir::homePath();
  const QString file = QStringLiteral("%1-%2.%3")
                           .arg(name, day.toString(QStringLiteral("yyyy-MM-dd")),
                                asXlsx ? QStringLiteral("xlsx") : QStringLiteral("csv"));
  return QDir::toNativeSeparators(QDir(place).filePath(file));
}

void ReplyTableView::setCsvDialect(CsvDialect chosen) {
  // The entry is found by the dialect's name kept as item data, not by its visible text. Setting
  // the index from code does not emit activated, so restoring a stored dialect does not announce
  // it as a new choice.
  dialect->setCurrentIndex(dialect->findData(QString::fromUtf8(csvDialectName(chosen))));
}

CsvDialect ReplyTableView::csvDialect() const {
  return csvDialectNamed(dialect->currentData().toString().toStdString()).value_or(CsvDialect::ExcelTurkish);
}

void ReplyTableView::exportCsv() { runExport(false); }
void ReplyTableView::exportXlsx() { runExport(true); }

// Asks for the file and takes what the worker needs on the window's thread, then returns while the
// export still runs. The outcome arrives later through the signals emitted when the worker
// finishes.
void ReplyTableView::runExport(bool asXlsx) {
  if (model_ == nullptr)
    return;
  const QString file = Dialogs::chooseSaveFile(
      this, asXlsx ? QStringLiteral("Excel olarak kaydet") : QStringLiteral("CSV olarak kaydet"),
      proposedExportFile(exportService_, exportFolder_, QDate::currentDate(), asXlsx),
      asXlsx ? QStringLiteral("Excel çalışma kitabı (*.xlsx)") : QStringLiteral("CSV (*.csv)"));
  if (file.isEmpty())
    return;
  const std::filesystem::path target = pathFromUtf8(file.toStdString());
  // The platform's dialog asks before replacing a file, but not whether a read-only one may go.
  if (isReadOnlyFile(target) &&
      Dialogs::ask(QStringLiteral("Dosya salt okunur"),
                   QStringLiteral("%1 salt okunur. Yerine yazılsın mı?").arg(QDir::toNativeSeparators(file)),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return;
  // The worker reads a copy of the order and shares the table and the tree, so that nothing it reads
  // goes while it runs.
  auto rows =
      std::make_shared<const std::vector<std::uint32_t>>(model_->rows().rows().begin(), model_->rows().rows().end());
  std::shared_ptr<const RecordTable> records = model_->table();
  std::shared_ptr<const WsValue> owner = model_->owner();
  // The three objects are shared because the worker and the handlers outlive this call. The flag
  // and the counter are atomic, as both threads use them during the run; the result is plain, as
  // it is read only after the worker has finished.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto done = std::make_shared<std::atomic<std::size_t>>(0);
  auto result = std::make_shared<TableExportResult>();
  CsvOptions csvOptions;
  csvOptions.dialect = csvDialect();
  csvOptions.replaceReadOnly = true; // asked above
  XlsxOptions xlsxOptions;
  xlsxOptions.replaceReadOnly = true;

  // The range is in rows. With no rows it is 0 to 0, which Qt shows as a busy bar.
  auto *progress = new QProgressDialog(QStringLiteral("Tablo kaydediliyor…"), QStringLiteral("İptal"), 0,
                                       static_cast<int>(rows->size()), this);
  progress->setWindowModality(Qt::WindowModal);
  progress->setMinimumDuration(300);
  // Without these two settings the dialog would reset and close itself at the last row, while the
  // worker may still be completing the file. The finished handler removes it instead.
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  // Cancelling only raises the flag; the worker notices it at its next progress step.
  connect(progress, &QProgressDialog::canceled, this, [cancel] { *cancel = true; });

  QThread *worker = QThread::create([=, this] {
    const ExportProgress step = [cancel, done](std::size_t n, std::size_t) {
      *done = n;
      // Returning false asks the exporter to stop.
      return !*cancel;
    };
    // An exception that left the thread's function would end the program, so a failure is turned
    // into a result here. The exporters are called with :: because the member functions of the
    // same names hide them.
    try {
      *result = exportResult(asXlsx ? ::exportXlsx(target, *records, *rows, step, xlsxOptions)
                                    : ::exportCsv(target, *records, *rows, csvOptions, step));
      result->file = file;
      result->rows = rows->size();
    } catch (const std::exception &e) {
      *result = {TableExportResult::Kind::Failed, QString::fromStdString(userTextOf(e)), {}, file, 0};
    }
    (void)owner; // kept alive until the export is over
  });
  // The worker may not touch widgets, so the window polls the counter ten times a second. The
  // timer is the dialog's child and goes with it.
  auto *timer = new QTimer(progress);
  connect(timer, &QTimer::timeout, progress, [progress, done] { progress->setValue(static_cast<int>(done->load())); });
  timer->start(100);
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  // With this as the context object the handler runs on the window's thread, and not at all once
  // the view is gone.
  connect(worker, &QThread::finished, this, [=, this] {
    progress->deleteLater();
    switch (result->kind) {
    case TableExportResult::Kind::Written:
      if (!result->warnings.isEmpty())
        Dialogs::ask(QStringLiteral("Tablo kaydedildi"), result->warnings.join('\n'), QMessageBox::Ok, QMessageBox::Ok);
      lastExport_ = file;
      openFolder->setVisible(true);
      // A written file is announced by both signals, while a cancelled or failed export emits
      // exportFinished alone, with an empty file name and the reason.
      emit exportWritten(file, static_cast<qulonglong>(result->rows));
      emit exportFinished(file, QString());
      break;
    case TableExportResult::Kind::Cancelled:
      emit exportFinished(QString(), QStringLiteral("Kaydetme iptal edildi."));
      break;
    case TableExportResult::Kind::Failed:
      Dialogs::ask(QStringLiteral("Tablo kaydedilemedi"), result->failure, QMessageBox::Ok, QMessageBox::Ok);
      emit exportFinished(QString(), result->failure);
      break;
    }
  });
  // Started after the connections are made, so that even a very short export cannot finish
  // unheard.
  worker->start();
}
