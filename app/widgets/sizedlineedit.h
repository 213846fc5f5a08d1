#pragma once

#include <QLineEdit>

// A line edit sized for what it holds, in characters of its own font, so that it keeps its room at any
// font size: never narrower than `minimumChars` digits nor than its whole placeholder text, and asking
// for `preferredChars` digits when set (otherwise for Qt's usual width).
class SizedLineEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(int minimumChars READ minimumChars WRITE setMinimumChars)
  Q_PROPERTY(int preferredChars READ preferredChars WRITE setPreferredChars)

public:
  using QLineEdit::QLineEdit;

  int minimumChars() const { return leastChars_; }
  void setMinimumChars(int chars);
  int preferredChars() const { return wantedChars_; }
  void setPreferredChars(int chars);

  // The width the text (or the placeholder) is drawn in at the current size.
  int textAreaWidth() const;

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

private:
  int widthForText(int textWidth) const;
  int charsWidth(int chars) const;

  int leastChars_ = 0;
  int wantedChars_ = 0;
};
