#pragma once

#include "app/feedback/busywait.h"
#include "app/shownreply.h"
#include "query/programhistory.h"
#include "query/queryrun.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QCompleter;
class QLabel;
class QLineEdit;
class QStringListModel;

// The jq query field over a reply pane: Enter runs the program on the pane's reply off the GUI thread
// (Escape or the cancel button stops it), the results go to the pane, laid out like a reply, until
// the field is cleared; a line under the field says what happened. The programs that ran are offered
// again per service (the Down key opens the list).
class QueryField : public QWidget {
  Q_OBJECT

public:
  struct Target {
    std::function<std::shared_ptr<const ShownReply>()> reply; // the reply to query; null when none
    // Reads the reply's tree when it has none yet (a reply laid out in parts); false when that was
    // stopped or failed.
    std::function<bool()> readTree;
    // The results into the pane, laid out, and as one tree for a table: the result alone, or a list of
    // them when there are several (as `.result[] | select(…)` gives records one by one).
    std::function<void(const QString &laidOut, std::shared_ptr<const WsValue> results)> show;
    std::function<void()> cleared; // the pane shows its reply again
    WaitDisplay wait;              // while the query runs
  };
  QueryField(Target target, const QString &historyFile, QWidget *parent = nullptr);

  QLineEdit *txt_Sorgu = nullptr;
  QLabel *lbl_SorguMesaj = nullptr;
  QueryLimits limits;

  // Runs the field's program on the reply (Enter does this).
  void runProgram();
  // The pane has a new reply (or none): the program, if any, runs on the new one.
  void replyChanged();
  // The programs offered for the current reply's service.
  QStringList offeredPrograms() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  enum class Tone { Plain, Error };
  void say(const QString &text, Tone tone, const QString &detail = {});
  void textChanged(const QString &text);
  void offerProgramsOf(const std::string &service);
  // The session of the reply, made when it is new; jq starts reading the reply at once. Called on the
  // query's worker too, while the GUI thread waits.
  QuerySession &sessionFor(const std::shared_ptr<const ShownReply> &reply, std::size_t memoryBytes);

  Target target_;
  ProgramHistory history_;
  QCompleter *completer_ = nullptr;
  QStringListModel *offered_ = nullptr;
  bool showing_ = false; // the pane shows results of this field
  // jq's reading of the current reply, kept for the next program; it holds the reply it views.
  std::shared_ptr<const ShownReply> sessionReply_;
  std::unique_ptr<QuerySession> session_;
};
