#pragma once

#include <QString>

class QPlainTextEdit;

// "Satır : %d, Sütun : %d Karakter : %d" for the editor's cursor.
QString cursorPositionText(const QPlainTextEdit *editor);

// The size applied for a font entry: kept inside 6..22.
int clampedFontSize(int fontBoyu);
