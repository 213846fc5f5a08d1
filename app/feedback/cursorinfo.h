#pragma once

#include <QString>

class QPlainTextEdit;

// "Satır : %d, Sütun : %d Karakter : %d" for the editor's cursor.
QString cursorPositionText(const QPlainTextEdit *editor);
// The same for a line and column counted from 0 and a position in the whole text.
QString cursorPositionText(qint64 line, qint64 column, qint64 position);

// The size applied for a font entry: kept inside 6..22.
int clampedFontSize(int fontBoyu);
