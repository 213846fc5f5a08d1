#pragma once

#include <QPlainTextEdit>

// The request editor: pasted or dropped data is inserted as plain text only.
class InputEdit : public QPlainTextEdit {
  Q_OBJECT
public:
  using QPlainTextEdit::QPlainTextEdit;
  void insertFromMimeData(const QMimeData *source) override;
};
