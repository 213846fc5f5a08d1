#pragma once

#include <QMessageBox>
#include <QString>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

class QDialog;
class QUrl;
class QWidget;

// The one seam through which every modal box of the window passes. A test queues the answers
// before the action; while answers are expected (test mode) no box is ever shown, so no test can
// hang on one.
class Dialogs {
public:
  struct Shown {
    QString title;
    QString text;
  };

  // A box with the warning icon and the given buttons; returns the button pressed
  // (Escape or closing the box gives the escape button). Enter presses the default button, which is
  // the escape button unless another is given: a question that deletes must not be answered "yes" by
  // a stray Enter. Buttons named in buttonTexts carry those captions.
  static QMessageBox::StandardButton
  ask(const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
      QMessageBox::StandardButton escapeButton, QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
      const std::vector<std::pair<QMessageBox::StandardButton, QString>> &buttonTexts = {});

  // A dialog of the window run modally; returns QDialog::Accepted or Rejected. In test mode it is not
  // shown: the queued filler (if any) fills its fields and gives the result, else it is rejected.
  static int exec(QDialog &dialog);
  // A file to open, picked in the platform's file dialog starting at current; empty when cancelled.
  // In test mode the next queued file name is taken, or nothing.
  static QString chooseFile(QWidget *parent, const QString &title, const QString &current);
  // A file to write, picked in the platform's save dialog (which asks before replacing one) with a
  // filter such as "CSV (*.csv)"; empty when cancelled. In test mode the next queued file name.
  static QString chooseSaveFile(QWidget *parent, const QString &title, const QString &current, const QString &filter);

  // An address in the user's browser, or a folder or file in the desktop's own program; false when
  // the desktop could not open it. In test mode nothing is opened: the address is recorded and the
  // next queued outcome given (opened, when none is queued).
  static bool openUrl(const QUrl &url);
  // As openUrl; when nothing opens, a warning says so with the address, which the user can select
  // and copy: "Tarayıcı açılamadı. Adres: …" for a web address, the folder's path for a folder.
  static void openOrSayWhere(const QUrl &url);

  // For tests: from now on boxes are never shown; each one takes the next queued answer, or the
  // escape button when none is queued.
  static void setTestMode(bool on);
  static void setNextAnswer(QMessageBox::StandardButton answer);
  static const std::vector<Shown> &shown();
  static void clearShown();
  static void setNextDialogFiller(std::function<int(QDialog &)> filler);
  static void setNextFile(const QString &file);
  static void setNextOpenFails();
  static const std::vector<QUrl> &openedUrls();

  // For tests in test mode: the next box is really put on screen, handed to `inspect` as soon as
  // it is shown, and then closed by the seam itself with its answer (queued or escape), so it never
  // waits for a hand.
  static void inspectNextBox(std::function<void(QMessageBox &)> inspect);

private:
  static inline bool testMode_ = false;
  static inline std::deque<QMessageBox::StandardButton> answers_;
  static inline std::vector<Shown> shownBoxes_;
  static inline std::function<void(QMessageBox &)> inspector;
  static inline std::deque<std::function<int(QDialog &)>> fillers;
  static inline std::deque<QString> files_;
  static inline std::deque<bool> openOutcomes_;
  static std::vector<QUrl> &opened();
};
