#include "app/feedback/dialogs.h"

#include <QTimer>

#include <QDialog>
#include <QFileDialog>
#include <utility>

QMessageBox::StandardButton Dialogs::ask(const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton escapeButton) {
  QMessageBox::StandardButton answer = escapeButton;
  if (testMode) {
    shownBoxes.push_back({title, text});
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    if (!inspector)
      return answer;
  }
  QMessageBox box(QMessageBox::Warning, title, text, buttons);
  box.setEscapeButton(escapeButton);
  if (testMode) {
    // Runs inside exec(), once the box is on screen; closing it here ends exec() whatever inspect did.
    QTimer::singleShot(0, &box, [&box, answer, inspect = std::exchange(inspector, {})] {
      inspect(box);
      box.done(answer);
    });
  }
  const int result = box.exec();
  return result == 0 ? escapeButton : static_cast<QMessageBox::StandardButton>(result);
}

void Dialogs::setTestMode(bool on) { testMode = on; }
void Dialogs::setNextAnswer(QMessageBox::StandardButton answer) { answers.push_back(answer); }
const std::vector<Dialogs::Shown> &Dialogs::shown() { return shownBoxes; }
void Dialogs::clearShown() {
  shownBoxes.clear();
  answers.clear();
  inspector = nullptr;
  fillers.clear();
  files.clear();
}

void Dialogs::inspectNextBox(std::function<void(QMessageBox &)> inspect) { inspector = std::move(inspect); }

int Dialogs::exec(QDialog &dialog) {
  if (!testMode)
    return dialog.exec();
  shownBoxes.push_back({dialog.windowTitle(), QString()});
  if (fillers.empty())
    return QDialog::Rejected;
  const auto filler = fillers.front();
  fillers.pop_front();
  return filler(dialog);
}

QString Dialogs::chooseFile(QWidget *parent, const QString &title, const QString &current) {
  if (!testMode)
    return QFileDialog::getOpenFileName(parent, title, current);
  shownBoxes.push_back({title, current});
  if (files.empty())
    return {};
  const QString file = files.front();
  files.pop_front();
  return file;
}

void Dialogs::setNextDialogFiller(std::function<int(QDialog &)> filler) { fillers.push_back(std::move(filler)); }
void Dialogs::setNextFile(const QString &file) { files.push_back(file); }
