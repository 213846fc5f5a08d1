/*
 * Turns character counts into widget widths: charsWidth() gives the pixels of that many digits,
 * widthForText() adds margins and the style's frame, and both size hints build on these. The
 * setters call updateGeometry() so that a layout asks for the hints again.
 */
#include "app/widgets/sizedlineedit.h"

#include <QStyle>
#include <QStyleOptionFrame>

namespace {
// QLineEdit keeps this much space on each side of its text inside the contents rectangle.
constexpr int innerMargin = 2;
} // namespace

void SizedLineEdit::setMinimumChars(int chars) {
  leastChars_ = chars;
  updateGeometry();
}

void SizedLineEdit::setPreferredChars(int chars) {
  wantedChars_ = chars;
  updateGeometry();
}

int SizedLineEdit::charsWidth(int chars) const { return chars * fontMetrics().horizontalAdvance(QLatin1Char('0')); }

int SizedLineEdit::widthForText(int textWidth) const {
  ensurePolished();
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QMargins margins = textMargins();
  const QSize contents(textWidth + 2 * innerMargin + margins.left() + margins.right(), fontMetrics().height());
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, this).width();
}

// The reverse of widthForText(): takes frame, text margins and inner margin off the current size.
int SizedLineEdit::textAreaWidth() const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  return contents.marginsRemoved(textMargins()).width() - 2 * innerMargin;
}

QSize SizedLineEdit::minimumSizeHint() const {
  QSize size = QLineEdit::minimumSizeHint();
  // With 10 digits of 8 px and a placeholder of 95 px, 95 wins over 80.
  const int needed = qMax(charsWidth(leastChars_), fontMetrics().horizontalAdvance(placeholderText()));
  size.setWidth(qMax(size.width(), widthForText(needed)));
  return size;
}

QSize SizedLineEdit::sizeHint() const {
  QSize size = QLineEdit::sizeHint();
  // Zero keeps Qt's width; either way the minimum still applies.
  if (wantedChars_ > 0)
    size.setWidth(widthForText(charsWidth(wantedChars_)));
  return size.expandedTo(minimumSizeHint());
}
