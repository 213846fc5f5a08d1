#pragma once

#include "app/replyview/panetext.h"
#include "app/shownreply.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

class LargeReplyView;
class PgSqlHighlighter;
class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QueryField;
class QWidget;

// One reply pane: a reply read and laid out (a large one on a worker, with its progress), shown in the
// pane's text editor or, above the large-reply size, in a large-reply view in the editor's place; the
// query field over it, whose results take the pane until the field is cleared; the reply it shows and
// what a table beside it shows. The owner gives the widgets it works on and keeps their names.
class ReplyPane : public QObject {
  Q_OBJECT

public:
  struct Widgets {
    QPlainTextEdit *editor = nullptr;        // the pane's text editor, in `box`
    QBoxLayout *box = nullptr;               // the large-reply view goes in under the editor
    QString viewName;                        // the view's object name
    PgSqlHighlighter *highlighter = nullptr; // colours the editor and the view's lines; none: plain text
    QLabel *position = nullptr;              // the cursor's position in the pane; none: not shown
    QLabel *status = nullptr;                // says what the pane waits for, and how far it is
    QPushButton *cancel = nullptr;           // shown while it waits; none: Escape alone stops the wait
  };
  // Asked for each reply: above `largeReplyBytes` of layout a reply goes to the view; from `inPartsBytes`
  // of reply on a reply with a long list of records is laid out a batch of records at a time.
  struct Sizes {
    std::function<std::size_t()> largeReplyBytes;
    std::function<std::size_t()> inPartsBytes;
  };
  ReplyPane(Widgets widgets, Sizes sizes, QObject *parent);
  ~ReplyPane() override;

  LargeReplyView *largeView() const { return view_; }
  QPlainTextEdit *editor() const { return widgets_.editor; }
  // The query field over the editor, wherever the editor lies by then; its programs are kept in
  // `historyFile`. Null until it is added.
  QueryField *addQueryField(const QString &historyFile, QWidget *parent = nullptr);
  QueryField *queryField() const { return queryField_; }

  bool largeReplyShown() const;
  // "Satır : …" for the cursor of the editor or of the view, whichever is shown.
  QString positionText() const;

  // --- a reply into the pane ---
  // Reads the reply into a tree, telling how many bytes it has read when `progress` is given.
  using Reader = std::function<WsValue(const std::function<void(std::size_t)> &progress)>;
  struct Prepared {
    std::shared_ptr<const WsValue> value;
    std::shared_ptr<const WsValue> outline; // laid out in parts: no value, see ShownReply
    PaneText text;
  };
  // Reads and lays out the reply `body`; a large one on a worker while the status line tells how far it
  // is (Escape and the cancel button stop it: WsCancelled). The reading's failures are thrown.
  Prepared prepare(std::string_view body, const Reader &read);
  // The laid-out text into the editor, or into the view above the large-reply size, drawn at once.
  void showText(PaneText text);
  // A failure's sentence into the editor, wrapped at its width (replies keep their lines), drawn at once.
  void showFailureText(const QString &text);
  // The editor emptied and back in the pane; the shown reply, its tree and its layout let go.
  void clear();

  // --- the shown reply ---
  // The reply the pane shows; null while a run is under way and after a failure. The earlier one is let
  // go on a worker, so that a large reply and its tree are never held twice.
  std::shared_ptr<const ShownReply> shownReply() const { return shown_; }
  void setShownReply(std::shared_ptr<const ShownReply> reply);
  // What a table shows: the query's results while the pane shows them, else the reply's tree.
  std::shared_ptr<const WsValue> tableReply() const;
  // The shown reply was laid out in parts and its tree is not read yet: a table can only tell whether it
  // has one once readShownReplyTree() has read it.
  bool tableReplyLater() const;
  // The pane shows a query's results, not its reply.
  bool showsQueryResults() const { return queryShown_; }
  // Reads the shown reply's tree if it has none yet, while the owner waits (Escape stops it); null when
  // there is no reply or the reading was stopped.
  std::shared_ptr<const WsValue> readShownReplyTree();

signals:
  // A new reply is in the pane, or the pane no longer shows one (shownReply() tells which).
  void shownReplyChanged();
  // tableReply() has changed: a new reply, a query's results, or the results cleared.
  void tableReplyChanged();
  // The view is about to let its text go, so that a search over it lets go first; it shows a new text.
  void largeTextLeaving();
  void largeTextShown();

private:
  void showLarge(std::shared_ptr<const ReplyText> text);
  // Puts the editor back in the pane and lets the large text go.
  void showEditor();
  void setEditorText(const QString &text);
  void showPosition();
  // The query's laid-out results into the pane, and their tree for a table; the reply's own layout is
  // kept for the clearing.
  void showQueryResult(const QString &laidOut, std::shared_ptr<const WsValue> results);
  // The pane shows the reply's layout again (nothing happens when it shows no results).
  void showQueryCleared();
  void forgetQuery();

  Widgets widgets_;
  Sizes sizes_;
  LargeReplyView *view_ = nullptr;
  QueryField *queryField_ = nullptr;
  std::shared_ptr<const ShownReply> shown_;
  bool readingTree_ = false;
  // While the query field's results are shown: they, and what the pane showed before them.
  bool queryShown_ = false;
  std::shared_ptr<const WsValue> queryResults_;
  QString replyTextBeforeQuery_;
  std::shared_ptr<const ReplyText> largeReplyBeforeQuery_;
};
