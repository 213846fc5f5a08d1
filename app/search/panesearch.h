#pragma once

#include "search/matchlist.h"

#include <QObject>
#include <QString>

class LargeReplySearch;
class LargeReplyView;
class PgSqlHighlighter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The search of one text pane: its field's expression over the pane's text, the matches and the
// current one, the state beside the field and the delayed colouring of the searched word. A pane whose
// text may go to a large-reply view in its editor's place (the reply pane) searches the view's text on
// a worker while the view shows it.
class PaneSearch : public QObject {
  Q_OBJECT

public:
  struct Widgets {
    QPlainTextEdit *editor = nullptr;
    QLineEdit *field = nullptr;
    QLabel *state = nullptr; // beside the field
  };
  PaneSearch(Widgets widgets, QObject *parent);
  ~PaneSearch() override;

  // The editor's highlighter, which colours the searched word (made after the search).
  void setHighlighter(PgSqlHighlighter *highlighter) { highlighter_ = highlighter; }
  // The view that shows the pane's text in the editor's place when it is large.
  void setLargeView(LargeReplyView *view);
  // The search over the view's text; null for a pane without a view.
  const LargeReplySearch *largeSearch() const { return large_; }

  // Rebuilds `matches` from the field's expression over the editor's text; false (traced) for an
  // invalid expression, the list kept. Over the view: starts its search when the field says something new.
  bool rematch();
  // Selects the match at `index` in the editor or the view.
  void selectCurrent();
  // How many matches there are to step through.
  int matchTotal() const;
  void nextIndex();
  void previousIndex();
  // Enter in the field: the next match while the current one is selected; otherwise (after typing, a
  // new text, a move of the cursor) the first match at or after the cursor, else the first.
  void enter();
  // The pane's text has changed: the index goes to 0 and the list is rebuilt. The state beside the field
  // goes, unless the change is the recolouring of the searched word.
  void textChanged();
  // The field has been edited: its state waits for the delayed run.
  void fieldEdited();
  // The delayed run of an edit of the field: selects with the list as it stands, then colours the word
  // and rebuilds the list. `recolouring` keeps a run from starting while another recolours.
  void highlightRun(bool &recolouring);
  // A previous or next button: the list rebuilt, one match on, selected.
  void step(bool forward);

  // The view is about to let its text go; it shows a new one (the field's expression is looked for in it).
  void forgetLargeText();
  void searchLargeText();

  // The pane's matches and its current one; public so that tests can observe them.
  MatchList matches;
  // Beside `matches`: how many matches the last rematch counted (the list keeps the first
  // searchlimits::keptMatches of them), and whether the expression stopped it as too complex.
  qsizetype matchCount = 0;
  bool matchSearchStopped = false;
  int index = -1;

signals:
  // The search over the view has found its first match.
  void firstLargeMatch();

private:
  bool largeShown() const;
  bool rematchEditor();
  void selectInEditor(int at);
  void selectInView(int at);
  // Whether the match at `index` is what the editor or the view has selected.
  bool currentSelected() const;
  // The first match at or after the start of the editor's or the view's selection; 0 past the last.
  int firstFromCursor() const;
  // Whether the list is of the field's expression (a list kept over an invalid one, or one not yet
  // rebuilt after an edit, is not).
  bool listIsCurrent() const;
  // Starts the view's search unless it already runs for the field's expression over the view's text.
  void startLargeSearch();
  // Says beside the field why the expression does not read; false when it reads.
  bool sayInvalid(const QString &query);
  // Beside the field: its expression's state over the pane's text, with the selected match's place.
  void showState();
  void showLargeState();

  Widgets widgets_;
  PgSqlHighlighter *highlighter_ = nullptr;
  LargeReplyView *view_ = nullptr;
  LargeReplySearch *large_ = nullptr;
  // Counts the text changes of the pane, to tell whether a rehighlight reported one.
  quint64 changes_ = 0;
  // While the searched word is recoloured: the text changes that reports are not new text.
  bool recolouring_ = false;
  // The expression the editor's list was last built from; not valid after an invalid one.
  QString listQuery_;
  bool listValid_ = true;
};
