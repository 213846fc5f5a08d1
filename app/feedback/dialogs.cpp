/*
 * Puts the window's boxes, file dialogs and addresses before the user, or in test mode answers
 * them from queues and records what was asked. The state is static and shared by the whole
 * program: setTestMode() switches it, the setNext functions fill the queues, and a call takes its
 * entry from the front. An empty queue gives the escape button, a rejected dialog, no file or a
 * successful opening. openOrSayWhere() builds on openUrl() and ask(), so its warning is recorded
 * and answered like other boxes.
 */
#include "app/feedback/dialogs.h"

#include "app/feedback/standardtexts.h"

#include <QAbstractButton>
#include <QTimer>

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QUrl>
#include <utility>

QMessageBox::StandardButton
Dialogs::ask(const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
             QMessageBox::StandardButton escapeButton, QMessageBox::StandardButton defaultButton,
             const std::vector<std::pair<QMessageBox::StandardButton, QString>> &buttonTexts) {
  QMessageBox::StandardButton answer = escapeButton;
  if (testMode_) {
    shownBoxes_.push_back({title, text});
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
    // The answer is already taken from the queue here; with an inspector set, the box is still
    // built and closes with that answer.
    if (!inspector)
      return answer;
  }
  QMessageBox box(QMessageBox::Warning, title, text, buttons);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse); // a path or an address in it can be copied
  box.setEscapeButton(escapeButton);
  box.setDefaultButton(defaultButton == QMessageBox::NoButton ? escapeButton : defaultButton);
  // button() gives null for a button the box was not given; its caption is skipped.
  for (const auto &[button, caption] : buttonTexts)
    if (QAbstractButton *shown = box.button(button))
      shown->setText(caption);
  // exchange empties the inspector while the lambda is made, so it serves this box alone and
  // inspect may set one for the next. With the box as context, the call is dropped if the box goes
  // first.
  if (testMode_) {
    // Runs inside exec(), once the box is on screen; closing it here ends exec() whatever inspect did.
    QTimer::singleShot(0, &box, [&box, answer, inspect = std::exchange(inspector, {})] {
      inspect(box);
      box.done(answer);
    });
  }
  const int result = box.exec();
  // 0 is not a standard button, so the escape button stands for it.
  return result == 0 ? escapeButton : static_cast<QMessageBox::StandardButton>(result);
}

void Dialogs::setTestMode(bool on) { testMode_ = on; }
void Dialogs::setNextAnswer(QMessageBox::StandardButton answer) { answers_.push_back(answer); }
const std::vector<Dialogs::Shown> &Dialogs::shown() { return shownBoxes_; }
// Empties the records and the queues and drops the inspector, but leaves test mode as it is.
void Dialogs::clearShown() {
  shownBoxes_.clear();
  answers_.clear();
  inspector = nullptr;
  fillers.clear();
  files_.clear();
  openOutcomes_.clear();
  opened().clear();
}

void Dialogs::inspectNextBox(std::function<void(QMessageBox &)> inspect) { inspector = std::move(inspect); }

int Dialogs::exec(QDialog &dialog) {
  if (!testMode_)
    return dialog.exec();
  shownBoxes_.push_back({dialog.windowTitle(), QString()});
  if (fillers.empty())
    return QDialog::Rejected;
  // Copied and removed before the call, so the filler can itself open a dialog and get the next
  // entry.
  const auto filler = fillers.front();
  fillers.pop_front();
  return filler(dialog);
}

namespace {
// As QFileDialog's static functions do, with Qt's own dialog showing its dates in Turkish.
QString runFileDialog(QWidget *parent, const QString &title, const QString &current, const QString &filter,
                      QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, title, current, filter);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  showFileDatesInTurkish(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return QString();
  return dialog.selectedFiles().constFirst();
}
} // namespace

QString Dialogs::chooseFile(QWidget *parent, const QString &title, const QString &current) {
  if (!testMode_)
    return runFileDialog(parent, title, current, QString(), QFileDialog::AcceptOpen);
  // The starting path is recorded in the place of a box's text.
  shownBoxes_.push_back({title, current});
  if (files_.empty())
    return {};
  const QString file = files_.front();
  files_.pop_front();
  return file;
}

QString Dialogs::chooseSaveFile(QWidget *parent, const QString &title, const QString &current, const QString &filter) {
  if (!testMode_)
    return runFileDialog(parent, title, current, filter, QFileDialog::AcceptSave);
  shownBoxes_.push_back({title, current});
  // Both choosers draw on the same queue, so files must be queued in the order the dialogs open.
  if (files_.empty())
    return {};
  const QString file = files_.front();
  files_.pop_front();
  return file;
}

void Dialogs::setNextDialogFiller(std::function<int(QDialog &)> filler) { fillers.push_back(std::move(filler)); }
void Dialogs::setNextFile(const QString &file) { files_.push_back(file); }

// QUrl is only declared in the header, so the vector lives here, where the type is complete.
std::vector<QUrl> &Dialogs::opened() {
  static std::vector<QUrl> urls;
  return urls;
}
const std::vector<QUrl> &Dialogs::openedUrls() { return opened(); }
void Dialogs::setNextOpenFails() { openOutcomes_.push_back(false); }

bool Dialogs::openUrl(const QUrl &url) {
  if (!testMode_)
    return QDesktopServices::openUrl(url);
  opened().push_back(url);
  if (openOutcomes_.empty())
    return true;
  const bool outcome = openOutcomes_.front();
  openOutcomes_.pop_front();
  return outcome;
}

void Dialogs::openOrSayWhere(const QUrl &url) {
  if (openUrl(url))
    return;
  if (url.isLocalFile())
    ask(QStringLiteral("Klasör açılamadı"),
        QStringLiteral("Klasör açılamadı. Yol: %1").arg(QDir::toNativeSeparators(url.toLocalFile())), QMessageBox::Ok,
        QMessageBox::Ok);
  else
    ask(QStringLiteral("Tarayıcı açılamadı"), QStringLiteral("Tarayıcı açılamadı. Adres: %1").arg(url.toString()),
        QMessageBox::Ok, QMessageBox::Ok);
}
