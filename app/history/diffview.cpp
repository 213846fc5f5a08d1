/*
 * Shows a folded comparison as read-only text, colours each line by its first characters, and
 * moves the cursor between the places where changes start. showFolded takes the text and those
 * block numbers together, and stepping works on the remembered numbers, so the two must belong to
 * each other.
 */
#include "app/history/diffview.h"

#include <QColor>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>

namespace {

// Removed lines on red, added on green, folded stretches in grey.
class DifferenceHighlighter : public QSyntaxHighlighter {
public:
  using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
  void highlightBlock(const QString &text) override {
    if (text.startsWith(QLatin1String("- ")))
      setFormat(0, int(text.size()), removed);
    else if (text.startsWith(QLatin1String("+ ")))
      setFormat(0, int(text.size()), added);
    else if (text.startsWith(QChar(0x22EF)))
      setFormat(0, int(text.size()), folded);
  }

private:
  QTextCharFormat removed = withBackground(QColor(255, 220, 220));
  QTextCharFormat added = withBackground(QColor(220, 255, 220));
  QTextCharFormat folded = [] {
    QTextCharFormat f;
    f.setForeground(Qt::gray);
    return f;
  }();
  static QTextCharFormat withBackground(const QColor &colour) {
    QTextCharFormat f;
    f.setBackground(colour);
    return f;
  }
};

} // namespace

DiffView::DiffView(QWidget *parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFont(QStringLiteral("Monospace")));
  // The highlighter attaches to the document, which becomes its parent and frees it.
  new DifferenceHighlighter(document());
}

void DiffView::showFolded(const std::string &folded, std::vector<int> differenceStarts) {
  forgetDifferences();
  differenceBlocks_ = std::move(differenceStarts);
  // setPlainText makes one block of each line, which is why line positions in the folded text
  // serve as block numbers.
  setPlainText(QString::fromStdString(folded));
  showDifference(0);
}

void DiffView::forgetDifferences() {
  differenceBlocks_.clear();
  currentDifference_ = -1;
}

void DiffView::showDifference(int index) {
  // With no differences currentDifference_ stays -1, so callers may pass 0 unchecked.
  if (differenceBlocks_.empty())
    return;
  currentDifference_ = index;
  QTextCursor cursor(document()->findBlockByNumber(differenceBlocks_[std::size_t(index)]));
  setTextCursor(cursor);
  centerCursor();
}

void DiffView::showPreviousDifference() {
  if (differenceBlocks_.empty())
    return;
  const int n = int(differenceBlocks_.size());
  // Of three differences, 0 steps back to 2, and so does -1.
  showDifference(currentDifference_ <= 0 ? n - 1 : currentDifference_ - 1);
}

void DiffView::showNextDifference() {
  if (differenceBlocks_.empty())
    return;
  // Of three, 2 steps on to (2 + 1) % 3 = 0, and -1 also gives 0.
  showDifference((currentDifference_ + 1) % int(differenceBlocks_.size()));
}
