#pragma once

#include <QLabel>

// A one-line plain-text label that gives up width when the window is narrow: a text that does not fit
// is drawn elided and shown whole as tooltip. text() stays the whole text, and the size hint asks for
// all of it.
class ElidingLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(Qt::TextElideMode elideMode READ elideMode WRITE setElideMode)

public:
  explicit ElidingLabel(QWidget *parent = nullptr);

  Qt::TextElideMode elideMode() const { return mode_; }
  void setElideMode(Qt::TextElideMode elideMode);
  // The text as drawn at the current width.
  QString shownText() const;
  bool isElided() const { return shownText() != text(); }

  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  int textWidth() const;

  Qt::TextElideMode mode_ = Qt::ElideRight;
};
