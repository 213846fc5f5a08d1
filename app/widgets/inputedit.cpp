/*
 * Inserts at the cursor, replacing any selection; data without text is ignored.
 */
#include "app/widgets/inputedit.h"

#include <QMimeData>

void InputEdit::insertFromMimeData(const QMimeData *source) {
  if (source == nullptr || !source->hasText())
    return;
  textCursor().insertText(source->text());
  ensureCursorVisible();
}
