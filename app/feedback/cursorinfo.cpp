/*
 * Builds the editor's cursor text and limits font sizes; the editor overload hands Qt's 0-based
 * numbers to the other.
 */
#include "app/feedback/cursorinfo.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

QString cursorPositionText(const QPlainTextEdit *editor) {
  const QTextCursor cursor = editor->textCursor();
  return cursorPositionText(cursor.blockNumber(), cursor.columnNumber(), cursor.position());
}

QString cursorPositionText(qint64 line, qint64 column, qint64 position) {
  return QStringLiteral("Satır : %1, Sütun : %2 Karakter : %3").arg(line + 1).arg(column).arg(position);
}

int clampedFontSize(int fontBoyu) {
  if (fontBoyu <= 6)
    return 6;
  if (fontBoyu >= 22)
    return 22;
  return fontBoyu;
}
