/*
 * Puts one reply at a time into either of two widgets that share a place in the layout, the text
 * editor and the large-reply view; the view's hidden flag tells which is in use. prepare() turns
 * the reply's bytes into a tree or outline and a text, showText() puts that text up, and
 * setShownReply() records the reply and drops whatever a query had saved. A query's results take
 * over the same widgets, while the reply's own text waits in a member until the field is cleared.
 * Signals tell a table and a search when to fetch or let go of what they hold.
 */
#include "app/replyview/replypane.h"

#include "app/feedback/busywait.h"
#include "app/feedback/cursorinfo.h"
#include "app/query/queryfield.h"
#include "app/replyview/largereplyview.h"
#include "app/replyview/releaseonworker.h"
#include "common/failure.h"
#include "search/highlightedtext.h"
#include "search/pgsqlhighlighter.h"
#include "values/replyformat.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>

#include <atomic>
#include <utility>

namespace {
const QString preparing = QStringLiteral("CEVAP DÜZENLENİYOR...");
}

ReplyPane::ReplyPane(Widgets widgets, Sizes sizes, QObject *parent)
    : QObject(parent), widgets_(std::move(widgets)), sizes_(std::move(sizes)) {
  QPlainTextEdit *editor = widgets_.editor;
  view_ = new LargeReplyView(editor->parentWidget());
  view_->setObjectName(widgets_.viewName);
  view_->setFont(editor->font());
  view_->hide();
  widgets_.box->insertWidget(widgets_.box->indexOf(editor) + 1, view_, 1);
  if (PgSqlHighlighter *highlighter = widgets_.highlighter)
    view_->setLineColours([highlighter](QStringView line) { return highlighter->blockFormats(line); });
  // The label is the connection's context object, so the connection ends with it and the lambda
  // never writes to a deleted label.
  if (QLabel *position = widgets_.position)
    connect(view_, &LargeReplyView::cursorPositionChanged, position,
            [position](qsizetype line, qsizetype column, qint64 at) {
              position->setText(cursorPositionText(line, column, at));
            });
}

ReplyPane::~ReplyPane() = default;

QueryField *ReplyPane::addQueryField(const QString &historyFile, QWidget *parent) {
  // The callbacks capture this pane by pointer, so the field must not call them once the pane is
  // gone.
  QueryField::Target target;
  target.reply = [this] { return shown_; };
  target.readTree = [this] { return readShownReplyTree() != nullptr; };
  target.show = [this](const QString &laidOut, std::shared_ptr<const WsValue> results) {
    showQueryResult(laidOut, std::move(results));
  };
  target.cleared = [this] { showQueryCleared(); };
  target.wait = WaitDisplay{widgets_.status, QStringLiteral("SORGU ÇALIŞIYOR..."), widgets_.cancel};
  queryField_ = new QueryField(std::move(target), historyFile, parent);
  // Over the reply, wherever the editor now lies (a switch beside the pane may have moved it).
  QPlainTextEdit *editor = widgets_.editor;
  // The editor's parent may have no box layout, or may hold the editor only in a nested one (index
  // below 0); the box given at construction serves then.
  auto *box = qobject_cast<QBoxLayout *>(editor->parentWidget()->layout());
  if (box == nullptr || box->indexOf(editor) < 0)
    box = widgets_.box;
  box->insertWidget(box->indexOf(editor), queryField_);
  connect(this, &ReplyPane::shownReplyChanged, queryField_, &QueryField::replyChanged);
  return queryField_;
}

// Asks isHidden() rather than isVisible(), so a view whose window or tab is not on screen still
// counts as shown.
bool ReplyPane::largeReplyShown() const { return !view_->isHidden(); }

QString ReplyPane::positionText() const {
  if (largeReplyShown())
    return cursorPositionText(view_->cursorPosition().line, view_->cursorPosition().column,
                              view_->cursorCharacterPosition());
  return cursorPositionText(widgets_.editor);
}

void ReplyPane::showPosition() {
  if (widgets_.position)
    widgets_.position->setText(positionText());
}

ReplyPane::Prepared ReplyPane::prepare(std::string_view body, const Reader &read) {
  const std::size_t largeBytes = sizes_.largeReplyBytes();
  if (body.size() < kReadOnWorkerBytes) {
    Prepared prepared;
    prepared.value = std::make_shared<const WsValue>(read({}));
    // No cancel flag is passed, and cancelling is what leaves the optional empty, so it is
    // dereferenced unchecked.
    prepared.text = *paneTextOf(formatReply(*prepared.value, body.size() * 2), largeBytes);
    return prepared;
  }
  // The work refers to this counter and to the reader, and only views the body's bytes, so all
  // three must outlive it.
  std::atomic<int> percent{0};
  auto work = [body, &read, largeBytes, &percent,
               inPartsBytes = sizes_.inPartsBytes()](const std::atomic<bool> &cancel) {
    const PrepareSteps steps(body.size(), cancel, percent);
    Prepared prepared;
    // The records a batch at a time: the whole tree is never held beside the text.
    if (body.size() >= inPartsBytes) {
      // On success the value stays null and the outline stands in for it until
      // readShownReplyTree() fills it; with no text the whole reading below takes over.
      if (std::optional<PaneText> text = paneTextInParts(body, largeBytes, steps, prepared.outline)) {
        prepared.text = std::move(*text);
        return prepared;
      }
    }
    prepared.value = std::make_shared<const WsValue>(read([&steps](std::size_t bytes) { steps.read(bytes); }));
    std::optional<PaneText> text = paneTextWithProgress(*prepared.value, body.size(), largeBytes, steps);
    // An empty result means cancelled; throwing makes it reach the caller just as a stop inside a
    // step does.
    if (!text)
      throw WsCancelled();
    prepared.text = std::move(*text);
    return prepared;
  };
  return runWhileWaiting(WaitDisplay{widgets_.status, preparing, widgets_.cancel, &percent}, work);
}

void ReplyPane::showText(PaneText text) {
  // Undoes the wrapping that showFailureText() may have left on the editor.
  widgets_.editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  if (text.large) {
    showLarge(std::move(text.large));
    view_->repaint();
    return;
  }
  showEditor();
  setEditorText(text.small);
  text.small.clear();
  widgets_.editor->repaint();
}

// Failure texts are sentences that say what to do: they wrap at the pane's width, while replies keep
// their layout line for line.
void ReplyPane::showFailureText(const QString &text) {
  showEditor();
  widgets_.editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  widgets_.editor->setPlainText(text);
  widgets_.editor->repaint();
}

void ReplyPane::clear() {
  showEditor();
  widgets_.editor->clear();
  setShownReply(nullptr);
}

void ReplyPane::setEditorText(const QString &text) {
  if (widgets_.highlighter)
    setHighlightedText(widgets_.editor, widgets_.highlighter, text);
  else
    widgets_.editor->setPlainText(text);
}

void ReplyPane::showLarge(std::shared_ptr<const ReplyText> text) {
  emit largeTextLeaving();
  // The editor's document would hold a second copy of nothing useful.
  widgets_.editor->clear();
  widgets_.editor->hide();
  view_->setReplyText(std::move(text));
  view_->show();
  // Has to follow show(): positionText() picks the view only once it is no longer hidden.
  showPosition();
  emit largeTextShown();
}

void ReplyPane::showEditor() {
  if (!largeReplyShown())
    return;
  // Held here so that emptying the view does not drop the last reference on this thread. If a
  // query saved the same text, it survives the release below.
  std::shared_ptr<const ReplyText> earlier = view_->replyText();
  emit largeTextLeaving();
  view_->setReplyText(nullptr);
  view_->hide();
  releaseOnWorker(std::move(earlier));
  widgets_.editor->show();
  showPosition();
}

void ReplyPane::setShownReply(std::shared_ptr<const ShownReply> reply) {
  if (!reply && !shown_)
    return;
  // The new reply is in place and the query state gone before the signals, so slots that call
  // shownReply() or tableReply() get the new state.
  std::shared_ptr<const ShownReply> earlier = std::exchange(shown_, std::move(reply));
  // A new reply has rewritten the pane: what was kept for clearing the query field belongs to the old one.
  forgetQuery();
  emit shownReplyChanged();
  emit tableReplyChanged();
  // Comes after the signals, so that listeners can drop their own references first and the
  // worker's may be the last.
  releaseOnWorker(std::move(earlier));
}

void ReplyPane::forgetQuery() {
  replyTextBeforeQuery_.clear();
  largeReplyBeforeQuery_.reset();
  queryShown_ = false;
  queryResults_.reset();
}

std::shared_ptr<const WsValue> ReplyPane::tableReply() const {
  // Null results are returned as they are, without falling back to the reply's tree.
  if (queryShown_)
    return queryResults_;
  return shown_ ? shown_->value : nullptr;
}

bool ReplyPane::tableReplyLater() const { return !queryShown_ && shown_ && !shown_->value && shown_->outline; }

std::shared_ptr<const WsValue> ReplyPane::readShownReplyTree() {
  // This copy keeps the reply and its body alive through the wait, even if the pane is given
  // another reply meanwhile.
  const std::shared_ptr<const ShownReply> reply = shown_;
  if (!reply || reply->value || !reply->outline || readingTree_)
    return reply ? reply->value : nullptr;
  // A call arriving during the wait finds this set and gets the value as it stands, null, instead
  // of starting a second reading.
  readingTree_ = true;
  reply->value = readTreeWhileWaiting(reply->body, WaitDisplay{widgets_.status, preparing, widgets_.cancel});
  readingTree_ = false;
  // When another reply took the pane during the wait, the tree stays with the old one and the
  // caller gets null.
  return shown_ == reply ? reply->value : nullptr;
}

void ReplyPane::showQueryResult(const QString &laidOut, std::shared_ptr<const WsValue> results) {
  // Only the first of several queries saves the pane. If query B follows query A without a
  // clearing, the text on show is A's result, and saving it would lose the reply.
  if (!queryShown_) {
    // A large reply stays indexed for the clearing; a small one is kept as its text.
    if (largeReplyShown())
      largeReplyBeforeQuery_ = view_->replyText();
    else
      replyTextBeforeQuery_ = widgets_.editor->toPlainText();
    queryShown_ = true;
  }
  queryResults_ = std::move(results);
  emit tableReplyChanged();
  std::string text = laidOut.toStdString();
  // Measured in UTF-8 bytes, not QString units: "ü" is one unit but two bytes. A text of exactly
  // the limit stays in the editor.
  if (text.size() > sizes_.largeReplyBytes()) {
    showLarge(std::make_shared<const ReplyText>(std::move(text)));
    return;
  }
  showEditor();
  setEditorText(laidOut);
}

void ReplyPane::showQueryCleared() {
  if (!queryShown_)
    return;
  // Reset before the signal, so that tableReply() already gives the reply's tree to its listeners.
  queryShown_ = false;
  queryResults_.reset();
  emit tableReplyChanged();
  if (largeReplyBeforeQuery_) {
    // The move leaves the member null, so a later clearing does not bring this text back.
    showLarge(std::move(largeReplyBeforeQuery_));
    return;
  }
  showEditor();
  setEditorText(replyTextBeforeQuery_);
  replyTextBeforeQuery_.clear();
}
