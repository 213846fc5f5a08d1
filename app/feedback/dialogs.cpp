#include "app/feedback/dialogs.h"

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
}
