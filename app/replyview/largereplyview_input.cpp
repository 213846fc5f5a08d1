// The large-reply view's keyboard and mouse: cursor moves and selection by keys, clicks, drags (scrolling
// on beyond the edge), double and triple clicks, and the context menu.
#include "app/replyview/largereplyview.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace {
// One row of the key table in keyPressEvent. `move` holds a LargeReplyView::Move as an int because
// that enum is private to the class and can't be named out here; it is cast back where it is used.
struct KeyMove {
  QKeySequence::StandardKey key;
  int move;
  bool select;
};
} // namespace

// Select-all and copy are tried first, then the table row by row, and the first match wins.
// moved() works out the target without changing the view, and moveCursorTo() applies it, keeping
// the anchor for the Select rows. A key that matches nothing goes on to the base class.
void LargeReplyView::keyPressEvent(QKeyEvent *event) {
  static const KeyMove keyMoves[] = {
      {QKeySequence::MoveToNextChar, int(Move::NextChar), false},
      {QKeySequence::SelectNextChar, int(Move::NextChar), true},
      {QKeySequence::MoveToPreviousChar, int(Move::PreviousChar), false},
      {QKeySequence::SelectPreviousChar, int(Move::PreviousChar), true},
      {QKeySequence::MoveToNextWord, int(Move::NextWord), false},
      {QKeySequence::SelectNextWord, int(Move::NextWord), true},
      {QKeySequence::MoveToPreviousWord, int(Move::PreviousWord), false},
      {QKeySequence::SelectPreviousWord, int(Move::PreviousWord), true},
      {QKeySequence::MoveToNextLine, int(Move::NextLine), false},
      {QKeySequence::SelectNextLine, int(Move::NextLine), true},
      {QKeySequence::MoveToPreviousLine, int(Move::PreviousLine), false},
      {QKeySequence::SelectPreviousLine, int(Move::PreviousLine), true},
      {QKeySequence::MoveToNextPage, int(Move::NextPage), false},
      {QKeySequence::SelectNextPage, int(Move::NextPage), true},
      {QKeySequence::MoveToPreviousPage, int(Move::PreviousPage), false},
      {QKeySequence::SelectPreviousPage, int(Move::PreviousPage), true},
      {QKeySequence::MoveToStartOfLine, int(Move::StartOfLine), false},
      {QKeySequence::SelectStartOfLine, int(Move::StartOfLine), true},
      {QKeySequence::MoveToEndOfLine, int(Move::EndOfLine), false},
      {QKeySequence::SelectEndOfLine, int(Move::EndOfLine), true},
      {QKeySequence::MoveToStartOfDocument, int(Move::StartOfText), false},
      {QKeySequence::SelectStartOfDocument, int(Move::StartOfText), true},
      {QKeySequence::MoveToEndOfDocument, int(Move::EndOfText), false},
      {QKeySequence::SelectEndOfDocument, int(Move::EndOfText), true},
  };
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    copy();
    return;
  }
  for (const KeyMove &keyMove : keyMoves) {
    if (event->matches(keyMove.key)) {
      const Move move = Move(keyMove.move);
      const bool vertical =
          move == Move::NextLine || move == Move::PreviousLine || move == Move::NextPage || move == Move::PreviousPage;
      // The first vertical move takes the cursor's column as the wanted one, later ones reuse it.
      // From column 40, Down onto a line of 10 columns stops at 10 but still wants 40, so the next
      // Down onto a line of 60 columns lands at 40 again.
      const qsizetype wanted = !vertical ? -1 : wantedColumn_ >= 0 ? wantedColumn_ : cursor_.column;
      Position target = moved(cursor_, move);
      // moved() carries the cursor's present column, which a short line may have cut, so only its
      // line is used here.
      if (vertical)
        target = clamped({target.line, wanted});
      moveCursorTo(target, keyMove.select);
      // Stored after the move, so that this value stands whatever the move did to the field. A
      // horizontal move stores -1, and the next vertical one then starts from the column reached.
      wantedColumn_ = wanted;
      return;
    }
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void LargeReplyView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  // Qt reports the third click as an ordinary press, so it is told by its time and distance from
  // the last double click.
  const bool tripleClick =
      doubleClickMs_ >= 0 &&
      QDateTime::currentMSecsSinceEpoch() - doubleClickMs_ <=
          QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
      (point - doubleClickPoint_).manhattanLength() <= QGuiApplication::styleHints()->startDragDistance();
  // Used up by any left press, matching or not, so a fourth click starts a plain selection again.
  doubleClickMs_ = -1;
  if (tripleClick) {
    const qsizetype line = positionAt(point).line;
    // `selecting_` is still false from the double click, so moving the mouse before the release
    // doesn't change the selected line.
    setSelection({line, 0}, {line, lineColumns(line)});
    return;
  }
  selecting_ = true;
  // With Shift the anchor stays, and the click extends the selection.
  moveCursorTo(positionAt(point), event->modifiers() & Qt::ShiftModifier);
}

// A double click selects the word under the mouse, as in the plain reply pane.
void LargeReplyView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    return;
  }
  selecting_ = false;
  doubleClickPoint_ = event->position().toPoint();
  doubleClickMs_ = QDateTime::currentMSecsSinceEpoch();
  const Position at = positionAt(doubleClickPoint_);
  // For a very long line the piece is only a window of it, so the word is searched in the window's
  // own columns and shifted back at the end. With firstColumn 5000, a click at column 5012 is
  // local 12, and a word from 10 to 15 selects 5010 to 5015.
  const LinePiece &piece = pieceOf(at.line, at.column);
  const QString text = piece.layout->text();
  const qsizetype local = at.column - piece.firstColumn;
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
  words.setPosition(int(local));
  // At a boundary the search back would take in the preceding word: in "ab cd", column 3 must
  // start at 3, while column 4 goes back to 3.
  const qsizetype start = words.isAtBoundary() ? local : words.toPreviousBoundary();
  words.setPosition(int(local));
  const qsizetype end = words.toNextBoundary();
  // The finder returns -1 when there is no boundary further on, as at the end of the text or in an
  // empty line; the selection then stays as it was.
  if (start < 0 || end <= start)
    return;
  setSelection({at.line, piece.firstColumn + start}, {at.line, piece.firstColumn + end});
}

QMenu *LargeReplyView::createContextMenu(QWidget *parent) {
  auto *menu = new QMenu(parent);
  QAction *copyAction = menu->addAction(QStringLiteral("Kopyala"), this, &LargeReplyView::copy);
  copyAction->setShortcut(QKeySequence::Copy);
  // Decided once, when the menu is made; a later change of selection doesn't update it.
  copyAction->setEnabled(hasSelection());
  QAction *allAction = menu->addAction(QStringLiteral("Tümünü Seç"), this, &LargeReplyView::selectAll);
  allAction->setShortcut(QKeySequence::SelectAll);
  return menu;
}

void LargeReplyView::contextMenuEvent(QContextMenuEvent *event) {
  QMenu *menu = createContextMenu(this);
  // popup() returns at once, so the menu can't be deleted here. Without this, each right click
  // would leave another menu behind as a child of the view.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void LargeReplyView::mouseMoveEvent(QMouseEvent *event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) {
    QAbstractScrollArea::mouseMoveEvent(event);
    return;
  }
  // Kept for dragScrollStep(), since a mouse held still sends no further move events.
  dragPoint_ = event->position().toPoint();
  moveCursorTo(positionAt(dragPoint_), true);
  // Beyond the edge the selection goes on growing while the mouse stays there, the faster the farther.
  if (viewport()->rect().contains(dragPoint_)) {
    dragScroll_->stop();
  } else if (!dragScroll_->isActive()) {
    // Started only when idle: start() on a running timer begins its interval anew, so steady mouse
    // movement could hold the scrolling back.
    dragScroll_->start();
  }
}

// Repeats the last drag move from the saved point. The point stays fixed in the viewport while the
// text scrolls, so the same point gives a further line each time. No mouse event is at hand, so
// the button state is asked of the application.
void LargeReplyView::dragScrollStep() {
  if (!selecting_ || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
    dragScroll_->stop();
    return;
  }
  moveCursorTo(positionAt(dragPoint_), true);
}

void LargeReplyView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !selecting_) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  selecting_ = false;
  dragScroll_->stop();
  // Where the platform has a separate mouse selection, as X11 does, a finished drag fills it; the
  // ordinary clipboard is left to copy().
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (hasSelection() && clipboard->supportsSelection())
    clipboard->setText(selectedText(), QClipboard::Selection);
}

LargeReplyView::Position LargeReplyView::moved(Position from, Move move) const {
  const qsizetype lastLine = lineCount() - 1;
  switch (move) {
  case Move::NextChar:
  case Move::NextWord:
    // The line break counts as one step: from the end of a line the cursor goes to column 0 of the
    // next, and on the last line it stays.
    if (from.column >= lineColumns(from.line))
      return from.line < lastLine ? Position{from.line + 1, 0} : from;
    {
      // The layout counts columns from the piece's start. With firstColumn 3000, column 3007 is
      // asked as 7; an answer of 9, past a surrogate pair, becomes 3009.
      const LinePiece &piece = pieceOf(from.line, from.column);
      return {from.line, piece.firstColumn + piece.layout->nextCursorPosition(int(from.column - piece.firstColumn),
                                                                              move == Move::NextWord
                                                                                  ? QTextLayout::SkipWords
                                                                                  : QTextLayout::SkipCharacters)};
    }
  case Move::PreviousChar:
  case Move::PreviousWord:
    if (from.column == 0)
      return from.line > 0 ? Position{from.line - 1, lineColumns(from.line - 1)} : from;
    {
      const LinePiece &piece = pieceOf(from.line, from.column);
      return {from.line, piece.firstColumn + piece.layout->previousCursorPosition(int(from.column - piece.firstColumn),
                                                                                  move == Move::PreviousWord
                                                                                      ? QTextLayout::SkipWords
                                                                                      : QTextLayout::SkipCharacters)};
    }
  case Move::NextLine:
    return clamped({from.line + 1, from.column});
  case Move::PreviousLine:
    return clamped({from.line - 1, from.column});
  case Move::NextPage:
    return clamped({from.line + visibleLines(), from.column});
  case Move::PreviousPage:
    return clamped({from.line - visibleLines(), from.column});
  case Move::StartOfLine:
    return {from.line, 0};
  case Move::EndOfLine:
    return {from.line, lineColumns(from.line)};
  case Move::StartOfText:
    return {};
  case Move::EndOfText:
    return {lastLine, lineColumns(lastLine)};
  }
  return from;
}
