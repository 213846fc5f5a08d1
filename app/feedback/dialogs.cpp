#include "app/feedback/dialogs.h"

#include <QDialog>
#include <QFileDialog>

QMessageBox::StandardButton Dialogs::ask(const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton escapeButton) {
  if (testMode) {
    shownBoxes.push_back({title, text});
    if (answers.empty())
      return escapeButton;
    const auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  QMessageBox box(QMessageBox::Warning, title, text, buttons);
  box.setEscapeButton(escapeButton);
  const int result = box.exec();
  return result == 0 ? escapeButton : static_cast<QMessageBox::StandardButton>(result);
}

void Dialogs::setTestMode(bool on) { testMode = on; }
void Dialogs::setNextAnswer(QMessageBox::StandardButton answer) { answers.push_back(answer); }
const std::vector<Dialogs::Shown> &Dialogs::shown() { return shownBoxes; }
void Dialogs::clearShown() {
  shownBoxes.clear();
  answers.clear();
  fillers.clear();
  files.clear();
}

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
