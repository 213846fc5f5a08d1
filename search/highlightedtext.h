#pragma once

#include <QString>

class PgSqlHighlighter;
class QPlainTextEdit;

// Replaces the pane's text as setPlainText does (undo history dropped, cursor at the start, one text
// change reported) and leaves every block coloured by the pane's highlighter. For a large reply Qt spends
// about as long building the document as the whole wait may last, so the blocks are coloured on a second
// thread meanwhile; Qt's highlighter would colour them one after another on this one. Returns false when
// that could not be arranged and Qt's highlighter coloured the blocks itself.
bool setHighlightedText(QPlainTextEdit *pane, PgSqlHighlighter *highlighter, const QString &text);
