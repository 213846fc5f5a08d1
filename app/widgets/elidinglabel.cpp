/*
 * Draws a label's text cut to the current width and offers the full text as tooltip when it is
 * cut. Painting, tooltip and isElided() all go by shownText(), worked out anew from the width at
 * each call, so they agree without any cached state.
 */
#include "app/widgets/elidinglabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

// Plain text, so that the string measured and elided is the very string drawn, not markup.
ElidingLabel::ElidingLabel(QWidget *parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void ElidingLabel::setElideMode(Qt::TextElideMode elideMode) {
  mode_ = elideMode;
  update();
}

int ElidingLabel::textWidth() const { return contentsRect().width() - 2 * margin(); }

QString ElidingLabel::shownText() const {
  const QString whole = text();
  if (whole.isEmpty() || textWidth() <= 0)
    return whole;
  return fontMetrics().elidedText(whole, mode_, textWidth());
}

QSize ElidingLabel::minimumSizeHint() const {
  QSize size = QLabel::minimumSizeHint();
  // Room for a few letters and the ellipsis; the rest of the text is the layout's to give or take.
  const QMargins frame = contentsMargins();
  const int least =
      fontMetrics().horizontalAdvance(QStringLiteral("xxx…")) + frame.left() + frame.right() + 2 * margin();
  // A text narrower than the sample keeps its own smaller minimum.
  size.setWidth(qMin(size.width(), least));
  return size;
}

bool ElidingLabel::event(QEvent *event) {
  // A tooltip set on the label skips this branch and is shown by QLabel as usual.
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    if (isElided())
      QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent *event) {
  const QString shown = shownText();
  if (shown == text()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  QStyleOption option;
  option.initFrom(this);
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const int flags = QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextSingleLine;
  style()->drawItemText(&painter, area, flags, option.palette, isEnabled(), shown, foregroundRole());
}
