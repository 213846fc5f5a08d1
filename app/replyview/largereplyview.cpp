/*
 * Shows a text of many lines while laying out little more than what is on the screen. Painting and
 * the conversions between columns and pixels get their layouts from pieceOf(), which keeps them in
 * layouts_ until the line scrolls away or the text, font or colours change. Very long lines are
 * laid out one piece at a time, placed by an estimated column width. The vertical scroll bar
 * counts lines and the horizontal one pixels, up to a content width that grows as wider lines are
 * painted. The selection lies between anchor_ and cursor_, which are kept on whole characters
 * inside the text.
 */
#include "app/replyview/largereplyview.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Room between the frame and the text, as the plain-text pane leaves it.
constexpr int kMargin = 4;
// A line longer than this is measured by its bytes, not laid out, when the horizontal range is first set.
constexpr std::size_t kMeasuredLineBytes = 64 * 1024;
// Columns laid out beyond the screen on each side of a long line's piece.
constexpr qsizetype kWindowMarginColumns = 1024;

QString lineText(const ReplyText &text, qsizetype line) {
  const std::string_view bytes = text.line(std::size_t(line));
  return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

LargeReplyView::LargeReplyView(QWidget *parent)
    : QAbstractScrollArea(parent), text_(std::make_shared<const ReplyText>()) {
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Ticks every 50 ms once started; the constructor does not start it.
  dragScroll_ = new QTimer(this);
  dragScroll_->setInterval(50);
  connect(dragScroll_, &QTimer::timeout, this, &LargeReplyView::dragScrollStep);
  updateScrollBars();
}

LargeReplyView::~LargeReplyView() = default;

void LargeReplyView::setReplyText(std::shared_ptr<const ReplyText> text) {
  // A null text becomes an empty one, so text_ can be used everywhere without a null check.
  text_ = text ? std::move(text) : std::make_shared<const ReplyText>();
  // Must come before widenToLongestLine(), which may ask pieceOf() for a line: a cached layout of
  // the old text under the same line number would be measured instead.
  dropLayouts();
  // widenTo() only grows the width, so it has to start from zero for a narrower text to shrink the
  // scroll range.
  contentWidth_ = 0;
  anchor_ = cursor_ = {};
  widenToLongestLine();
  updateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
  emit selectionChanged();
  emit cursorPositionChanged(0, 0, 0);
}

qint64 LargeReplyView::cursorCharacterPosition() const {
  const std::size_t line = std::size_t(cursor_.line);
  return qint64(text_->characterPosition({line, text_->byteOfColumn(line, std::size_t(cursor_.column))}));
}

void LargeReplyView::setSelection(Position anchor, Position cursor) {
  anchor_ = clamped(anchor);
  moveCursorTo(cursor, true);
}

void LargeReplyView::selectAll() {
  const TextPoint end = text_->endPoint();
  anchor_ = {};
  moveCursorTo({qsizetype(end.line), lineColumns(qsizetype(end.line))}, true);
}

// The view owns no bytes: use or copy it before the next setReplyText().
std::string_view LargeReplyView::selectedUtf8() const {
  const auto point = [this](Position p) {
    return TextPoint{std::size_t(p.line), text_->byteOfColumn(std::size_t(p.line), std::size_t(p.column))};
  };
  return text_->textBetween(point(anchor_), point(cursor_));
}

QString LargeReplyView::selectedText() const {
  const std::string_view bytes = selectedUtf8();
  return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

void LargeReplyView::copy() const {
  // Without a selection the clipboard keeps what it had.
  if (hasSelection())
    QGuiApplication::clipboard()->setText(selectedText());
}

LargeReplyView::Position LargeReplyView::positionAt(QPoint viewportPoint) const {
  const int y = viewportPoint.y();
  // Above the viewport the division must round down, not towards zero. With a line height of 16, y
  // = -1 to -16 give the line just above the first and y = -17 the one before it; plain division
  // would give the first visible line for -1.
  qsizetype line = firstVisibleLine() + (y < 0 ? (y - lineHeight() + 1) / lineHeight() : y / lineHeight());
  line = std::clamp<qsizetype>(line, 0, lineCount() - 1);
  return clamped({line, columnAtX(line, viewportPoint.x() - textLeft())});
}

QRect LargeReplyView::cursorRect(Position position) const {
  position = clamped(position);
  const int x = textLeft() + int(xOfColumn(position.line, position.column));
  const qint64 y = (position.line - firstVisibleLine()) * qint64(lineHeight());
  // Far lines overflow an int: 200,000,000 lines of 16 pixels are 3.2 billion. The product is
  // therefore made in 64 bits and cut to half the int range, which leaves room for adding the
  // height.
  return QRect(x, int(std::clamp<qint64>(y, INT_MIN / 2, INT_MAX / 2)), 1, lineHeight());
}

int LargeReplyView::firstVisibleLine() const { return verticalScrollBar()->value(); }

void LargeReplyView::ensureVisible(Position position) {
  position = clamped(position);
  const int first = firstVisibleLine();
  const int fullLines = std::max(1, viewport()->height() / lineHeight());
  if (position.line < first)
    verticalScrollBar()->setValue(int(position.line));
  else if (position.line >= first + fullLines)
    verticalScrollBar()->setValue(int(position.line - fullLines + 1));
  // Counted from the left edge of the content, as the scroll bar's value is, not from the
  // viewport.
  const int x = int(xOfColumn(position.line, position.column)) + kMargin;
  QScrollBar *bar = horizontalScrollBar();
  const int width = viewport()->width();
  // The cursor lands inside the view, not at its edge, so that the next few steps need no
  // scrolling. In a view 800 pixels wide it comes to 200 when it was off to the left and to 600
  // when off to the right.
  if (x < bar->value())
    bar->setValue(std::max(0, x - width / 4));
  else if (x >= bar->value() + width - kMargin)
    bar->setValue(x - width * 3 / 4);
}

void LargeReplyView::paintEvent(QPaintEvent *event) {
  QPainter painter(viewport());
  const int height = lineHeight();
  const qsizetype first = firstVisibleLine();
  // Just the lines that the event's rectangle touches are drawn: at height 16, a rectangle from 32
  // to 63 gives first + 2 and first + 3.
  const qsizetype last = std::min(lineCount(), first + event->rect().bottom() / height + 1);
  const qsizetype from = first + std::max(0, event->rect().top() / height);
  const Position selectionStart = std::min(anchor_, cursor_);
  const Position selectionEnd = std::max(anchor_, cursor_);
  QTextCharFormat selected;
  selected.setBackground(palette().brush(QPalette::Highlight));
  selected.setForeground(palette().brush(QPalette::HighlightedText));
  const bool showCursor = hasFocus() && !hasSelection();
  int widest = 0;
  // The column at the view's left edge: a long line is laid out around it.
  const auto leftColumn = qsizetype(std::max<qreal>(0, -textLeft()) / columnWidth());
  for (qsizetype line = from; line < last; ++line) {
    const LinePiece &piece = pieceOf(line, leftColumn);
    const QTextLayout &layout = *piece.layout;
    const QPointF topLeft(textLeft() + piece.x, qreal((line - first) * height));
    QList<QTextLayout::FormatRange> selections;
    if (hasSelection() && selectionStart.line <= line && line <= selectionEnd.line) {
      // The selection is cut to the piece and counted from its start: columns 5200 to 5300 in a
      // piece starting at 5000 become 200 to 300. If the two do not meet, end is not above start
      // and nothing is marked.
      const qsizetype start =
          std::max(line == selectionStart.line ? selectionStart.column : 0, piece.firstColumn) - piece.firstColumn;
      const qsizetype end =
          std::min(line == selectionEnd.line ? selectionEnd.column : lineColumns(line), piece.endColumn()) -
          piece.firstColumn;
      if (end > start)
        selections.append({int(start), int(end - start), selected});
      // The line break is part of the selection: shown as a space's width of highlight.
      if (line < selectionEnd.line && piece.endColumn() == lineColumns(line)) {
        const qreal x = topLeft.x() + layout.lineAt(0).naturalTextWidth();
        painter.fillRect(QRectF(x, topLeft.y(), fontMetrics().horizontalAdvance(QLatin1Char(' ')), height),
                         selected.background());
      }
    }
    layout.draw(&painter, topLeft, selections);
    if (showCursor && line == cursor_.line && piece.firstColumn <= cursor_.column &&
        cursor_.column <= piece.endColumn())
      layout.drawCursor(&painter, topLeft, int(cursor_.column - piece.firstColumn));
    if (!isWindowed(line)) // a long line's width was measured by its bytes
      widest = std::max(widest, int(layout.lineAt(0).naturalTextWidth()) + 1);
  }
  // Layouts of lines scrolled away are dropped, so memory follows the screen, not the text.
  std::erase_if(layouts_, [&](const auto &entry) { return entry.first < first || entry.first >= last; });
  // Queued, since widening changes the scroll bars, which should not happen in the middle of
  // painting. widenTo() compares again when the call arrives, so several queued widths leave the
  // largest.
  if (widest > contentWidth_)
    QMetaObject::invokeMethod(
        this, [this, widest] { widenTo(widest); }, Qt::QueuedConnection);
}

void LargeReplyView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

void LargeReplyView::changeEvent(QEvent *event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // Widths and heights change with the font; the widest line is measured anew.
    dropLayouts();
    contentWidth_ = 0;
    widenToLongestLine();
    updateScrollBars();
    viewport()->update();
  }
}

// Painting reads the scroll bars' values anew, so a repaint is enough and no pixels are shifted.
void LargeReplyView::scrollContentsBy(int, int) { viewport()->update(); }

void LargeReplyView::focusInEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusInEvent(event);
  // The cursor is drawn only while the view has focus, so gaining focus needs a repaint, as losing
  // it does.
  viewport()->update();
}

void LargeReplyView::focusOutEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

bool LargeReplyView::isWindowed(qsizetype line) const {
  // The limit is in bytes, not columns, and a line of exactly 65,536 bytes is still laid out
  // whole.
  return text_->line(std::size_t(line)).size() > kMeasuredLineBytes;
}

qreal LargeReplyView::columnWidth() const {
  // At least 1, because the callers divide by it.
  return std::max<qreal>(1, QFontMetricsF(font()).horizontalAdvance(QLatin1Char('x')));
}

// Returns the line's layout, making it when needed. The column matters only for a windowed line,
// where it chooses the piece. A call for a distant column of such a line replaces its piece, so do
// not hold the reference across calls.
const LargeReplyView::LinePiece &LargeReplyView::pieceOf(qsizetype line, qsizetype column) const {
  // Makes an empty entry for a new line; a null layout then means that nothing is laid out yet.
  LinePiece &piece = layouts_[line];
  qsizetype from = 0, to = lineColumns(line);
  if (isWindowed(line)) {
    // A margin is the screen's width of columns and some more; a piece starts at a multiple of it at
    // least a margin before the column and runs four margins, so that scrolling a little keeps it.
    const auto margin = qsizetype(viewport()->width() / columnWidth()) + kWindowMarginColumns;
    // The piece is kept while it reaches half a margin before the column and one and a half after
    // it, or ends where the line does. With a margin of 1124, the piece from 3372 to 7868 serves
    // columns 3934 to 6182.
    const bool covered = piece.layout && (piece.firstColumn == 0 || piece.firstColumn <= column - margin / 2) &&
                         (piece.endColumn() == to || column + 2 * margin - margin / 2 <= piece.endColumn());
    if (covered)
      return piece;
    piece.layout.reset();
    const std::size_t whole = std::size_t(to);
    // Dividing and multiplying by the margin rounds down to a multiple: column 5000 with margin
    // 1124 gives 3876, then 3372, and the piece ends at 3372 + 4496 = 7868.
    from = std::max<qsizetype>(0, column - margin) / margin * margin;
    to = std::min<qsizetype>(to, from + 4 * margin);
    // Whole characters: a column inside a surrogate pair moves to the pair's start.
    const std::size_t fromByte = text_->byteOfColumn(std::size_t(line), std::size_t(from));
    const std::size_t toByte = std::size_t(to) >= whole ? text_->line(std::size_t(line)).size()
                                                        : text_->byteOfColumn(std::size_t(line), std::size_t(to));
    // Read back from the byte, since the start may have moved to the beginning of a character;
    // firstColumn must match the first character laid out.
    from = qsizetype(text_->columnOfByte(std::size_t(line), fromByte));
    const std::string_view bytes = text_->line(std::size_t(line)).substr(fromByte, toByte - fromByte);
    piece.layout = std::make_unique<QTextLayout>(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())), font());
    piece.firstColumn = from;
    // An estimate, as the text before the piece is not laid out. xOfColumn() and columnAtX() both
    // count from it, so they agree within a piece.
    piece.x = qreal(from) * columnWidth();
  } else if (piece.layout) {
    return piece;
  } else {
    piece.layout = std::make_unique<QTextLayout>(lineText(*text_, line), font());
  }
  QTextLayout &layout = *piece.layout;
  // The colouring sees just the text laid out, which for a windowed line may begin in the middle
  // of a word, and its ranges count from the piece's start.
  if (colours_)
    layout.setFormats(colours_(layout.text()));
  QTextOption option;
  // No wrapping keeps the whole text in one QTextLine; the other methods rely on this when they
  // use lineAt(0).
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine textLine = layout.createLine();
  textLine.setPosition(QPointF(0, 0));
  layout.endLayout();
  return piece;
}

// Measured from the start of the text: the caller adds textLeft() for viewport coordinates or
// kMargin for scroll positions.
qreal LargeReplyView::xOfColumn(qsizetype line, qsizetype column) const {
  const LinePiece &piece = pieceOf(line, column);
  return piece.x + piece.layout->lineAt(0).cursorToX(
                       int(std::clamp(column - piece.firstColumn, qsizetype(0), piece.layout->text().size())));
}

qsizetype LargeReplyView::columnAtX(qsizetype line, qreal x) const {
  // The average width gives a rough column, good enough to choose the piece; xToCursor() then
  // finds the exact place within its layout.
  const LinePiece &piece = pieceOf(line, qsizetype(std::max<qreal>(0, x) / columnWidth()));
  return piece.firstColumn + piece.layout->lineAt(0).xToCursor(x - piece.x, QTextLine::CursorBetweenCharacters);
}

void LargeReplyView::widenToLongestLine() {
  const auto longest = qsizetype(text_->longestLine());
  // UTF-8 takes at least one byte per column, so the byte count is never below the column count:
  // 100,000 bytes at 8 pixels give 800,000. The cap at half of INT_MAX leaves room for the margins
  // added in updateScrollBars().
  if (isWindowed(longest)) // measured by its bytes, not laid out
    widenTo(int(std::min<qreal>(INT_MAX / 2, qreal(text_->line(std::size_t(longest)).size()) * columnWidth())));
  else
    widenTo(int(pieceOf(longest).layout->lineAt(0).naturalTextWidth() + 1));
}

void LargeReplyView::setLineColours(LineColours colours) {
  colours_ = std::move(colours);
  refreshColours();
}

void LargeReplyView::refreshColours() {
  // The colours are stored inside the layouts, so cached ones would go on showing the old ones.
  dropLayouts();
  viewport()->update();
}

QList<QTextLayout::FormatRange> LargeReplyView::lineFormats(qsizetype line) const {
  if (line < 0 || line >= lineCount())
    return {};
  // For a windowed line the result covers one piece, not the whole line. The ranges are shifted in
  // a copy from piece to line columns: start 10 in a piece at 3372 becomes 3382.
  const LinePiece &piece = pieceOf(line);
  QList<QTextLayout::FormatRange> formats = piece.layout->formats();
  for (QTextLayout::FormatRange &range : formats)
    range.start += int(piece.firstColumn);
  return formats;
}

void LargeReplyView::dropLayouts() { layouts_.clear(); }

void LargeReplyView::updateScrollBars() {
  const int fullLines = std::max(1, viewport()->height() / lineHeight());
  const qsizetype lines = lineCount();
  QScrollBar *vertical = verticalScrollBar();
  // The last value puts the last line at the bottom: 100 lines with 30 fitting give a range of 0
  // to 70.
  vertical->setRange(0, int(std::clamp<qsizetype>(lines - fullLines, 0, INT_MAX)));
  vertical->setPageStep(fullLines);
  vertical->setSingleStep(1);
  QScrollBar *horizontal = horizontalScrollBar();
  const int width = viewport()->width();
  // A content width of 1000 in a viewport of 600 gives 1000 + 8 - 600 = 408; content that fits
  // gives 0.
  horizontal->setRange(0, std::max(0, contentWidth_ + 2 * kMargin - width));
  horizontal->setPageStep(width);
  horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
}

void LargeReplyView::widenTo(int width) {
  if (width <= contentWidth_)
    return;
  contentWidth_ = width;
  updateScrollBars();
}

int LargeReplyView::lineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int LargeReplyView::visibleLines() const { return std::max(1, viewport()->height() / lineHeight()); }

qsizetype LargeReplyView::lineCount() const { return qsizetype(text_->lineCount()); }

qsizetype LargeReplyView::lineColumns(qsizetype line) const { return qsizetype(text_->lineColumns(std::size_t(line))); }

// Negative once scrolled past the margin: a scroll value of 100 gives -96.
int LargeReplyView::textLeft() const { return kMargin - horizontalScrollBar()->value(); }

LargeReplyView::Position LargeReplyView::clamped(Position position) const {
  // Needs a text of at least one line, since std::clamp requires the upper bound not to be below
  // the lower.
  position.line = std::clamp<qsizetype>(position.line, 0, lineCount() - 1);
  const qsizetype columns = lineColumns(position.line);
  position.column = std::clamp<qsizetype>(position.column, 0, columns);
  // A column between the two halves of a surrogate pair goes to the start of its character.
  const auto line = std::size_t(position.line);
  position.column = qsizetype(text_->columnOfByte(line, text_->byteOfColumn(line, std::size_t(position.column))));
  return position;
}

// With keepAnchor the selection stretches from the anchor to the new position; without it the
// anchor follows and the selection is empty.
void LargeReplyView::moveCursorTo(Position position, bool keepAnchor) {
  position = clamped(position);
  // Taken before cursor_ and anchor_ change, for the comparisons that decide on the signals at the
  // end.
  const bool hadSelection = hasSelection();
  const Position oldAnchor = anchor_;
  const bool moved = position != cursor_;
  cursor_ = position;
  // Each move resets it, so a caller that wants a column remembered has to set it after this call.
  wantedColumn_ = -1;
  if (!keepAnchor)
    anchor_ = position;
  // Done even when the position is unchanged, so that a cursor scrolled out of sight comes back
  // into view.
  ensureVisible(cursor_);
  viewport()->update();
  if (hadSelection != hasSelection() || (hasSelection() && (moved || oldAnchor != anchor_)))
    emit selectionChanged();
  if (moved)
    emit cursorPositionChanged(cursor_.line, cursor_.column, cursorCharacterPosition());
}
