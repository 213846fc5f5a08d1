#pragma once

#include "textstore/replytext.h"

#include <QAbstractScrollArea>
#include <QString>
#include <QTextLayout>
#include <QTimer>

#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

class QMenu;
class QTextLine;

// A read-only view of a laid-out reply of any size. The text stays UTF-8 in a ReplyText; only the lines
// on screen are turned into UTF-16 and laid out, one QTextLayout each, kept while they stay visible.
// Lines are never wrapped: the horizontal range is the widest line's width, taken at first from the
// line with the most bytes and widened whenever a wider line is painted (with a fixed-width font, a line
// of more bytes is wider unless it holds wide or multi-byte characters, so the first guess is close).
//
// Positions are a line and a UTF-16 column within it, as a text cursor counts them, so that a search
// over the UTF-16 text of a line and the position label agree with the plain-text pane.
class LargeReplyView : public QAbstractScrollArea {
  Q_OBJECT

public:
  struct Position {
    qsizetype line = 0;
    qsizetype column = 0;
    bool operator==(const Position &) const = default;
    bool operator<(const Position &other) const {
      return line != other.line ? line < other.line : column < other.column;
    }
  };

  explicit LargeReplyView(QWidget *parent = nullptr);
  ~LargeReplyView() override;

  // Shows a text from its first line, cursor at the start, nothing selected.
  void setReplyText(std::shared_ptr<const ReplyText> text);
  const std::shared_ptr<const ReplyText> &replyText() const { return text_; }

  Position cursorPosition() const { return cursor_; }
  Position anchorPosition() const { return anchor_; }
  // The cursor's position in the whole text in UTF-16 code units, line breaks counting one.
  qint64 cursorCharacterPosition() const;
  bool hasSelection() const { return anchor_ != cursor_; }
  // Positions are clamped to the text; the cursor is scrolled into view.
  void setSelection(Position anchor, Position cursor);
  void selectAll();
  // The selected bytes exactly as the text holds them.
  std::string_view selectedUtf8() const;
  QString selectedText() const;
  // Puts the selected text on the clipboard; nothing when nothing is selected.
  void copy() const;

  // The colouring of one line's text (keywords, searched words), asked for each line as it comes on
  // screen; none: plain text. Set again (or refreshColours) when the rules change, e.g. a new search.
  using LineColours = std::function<QList<QTextLayout::FormatRange>(QStringView line)>;
  void setLineColours(LineColours colours);
  void refreshColours();
  // The colour ranges of a line as painted.
  QList<QTextLayout::FormatRange> lineFormats(qsizetype line) const;

  // The menu of a right click: "Kopyala" (with a selection) and "Tümünü Seç"; the caller owns it.
  QMenu *createContextMenu(QWidget *parent);

  // The position nearest to a point of the viewport (lines above or below it included).
  Position positionAt(QPoint viewportPoint) const;
  // The cursor rectangle of a position in viewport coordinates (the position may be off screen).
  QRect cursorRect(Position position) const;
  int firstVisibleLine() const;
  // Scrolls the least needed to bring a position into view.
  void ensureVisible(Position position);

signals:
  void cursorPositionChanged(qsizetype line, qsizetype column, qint64 characterPosition);
  void selectionChanged();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

private:
  void dragScrollStep();
  enum class Move {
    NextChar,
    PreviousChar,
    NextWord,
    PreviousWord,
    NextLine,
    PreviousLine,
    NextPage,
    PreviousPage,
    StartOfLine,
    EndOfLine,
    StartOfText,
    EndOfText
  };

  // A line's layout. A line longer than kMeasuredLineBytes (a document's bytes in base64, say) is laid
  // out only in a window of its columns around `column`: laying out and drawing millions of characters
  // took seconds. `firstColumn` and `x` place the window in the whole line.
  struct LinePiece {
    std::unique_ptr<QTextLayout> layout;
    qsizetype firstColumn = 0;
    qreal x = 0;
    qsizetype endColumn() const { return firstColumn + layout->text().size(); }
  };
  const LinePiece &pieceOf(qsizetype line, qsizetype column = 0) const;
  // x of a column in the whole line, and the column nearest to an x, through that line's pieces.
  qreal xOfColumn(qsizetype line, qsizetype column) const;
  qsizetype columnAtX(qsizetype line, qreal x) const;
  bool isWindowed(qsizetype line) const;
  qreal columnWidth() const;
  void widenToLongestLine();
  void dropLayouts();
  void updateScrollBars();
  void widenTo(int width);
  int lineHeight() const;
  int visibleLines() const;
  qsizetype lineCount() const;
  qsizetype lineColumns(qsizetype line) const;
  int textLeft() const;
  Position clamped(Position position) const;
  Position moved(Position from, Move move) const;
  void moveCursorTo(Position position, bool keepAnchor);

  std::shared_ptr<const ReplyText> text_;
  Position anchor_;
  Position cursor_;
  // Layouts of the lines painted last (and of lines asked for since); dropped at the next paint when
  // they are no longer on screen.
  mutable std::unordered_map<qsizetype, LinePiece> layouts_;
  int contentWidth_ = 0;
  bool selecting_ = false;
  // While a drag selection is held beyond the view's edge, the view scrolls on with it.
  QTimer *dragScroll_ = nullptr;
  QPoint dragPoint_;
  // The column Up, Down and the page keys aim at: kept over shorter lines on the way.
  qsizetype wantedColumn_ = -1;
  LineColours colours_;
  // Where and when the last double click was: a press there soon after selects the whole line.
  QPoint doubleClickPoint_;
  qint64 doubleClickMs_ = -1;
};
