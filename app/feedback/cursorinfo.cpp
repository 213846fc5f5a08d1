#include "app/feedback/cursorinfo.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

QString cursorPositionText(const QPlainTextEdit *editor) {
  const QTextCursor cursor = editor->textCursor();
  return QStringLiteral("Satır : %1, Sütun : %2 Karakter : %3")
      .arg(cursor.blockNumber() + 1)
      .arg(cursor.columnNumber())
      .arg(cursor.position());
}

int clampedFontSize(int fontBoyu) {
  if (fontBoyu <= 6)
    return 6;
  if (fontBoyu >= 22)
    return 22;
  return fontBoyu;
}
