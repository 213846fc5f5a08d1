#pragma once

#include <QString>

class QFileDialog;

// Qt's own Turkish texts for its standard buttons ("Evet", "Hayır", "Tamam"), so that the message
// boxes speak the window's language.

// The file qtbase_tr.qm beside the executable (packaged builds ship it there), else in Qt's
// translations folder; empty when neither holds it.
QString qtTurkishTextsFile(const QString &appDir);

// Installs that file for the application, with the file dialog's type names it lacks ("Klasör"), and
// makes Turkish the default locale, so that the file dialog's dates name the month in Turkish. Returns
// false when the file is missing or unreadable: the boxes then keep Qt's English texts. Installing
// again leaves the first one in place.
bool installQtTurkishTexts(const QString &appDir);

// The dates of Qt's own file dialog in the default locale (Turkish once the texts are installed): its
// model writes them in the system's language ("18 Dec 2026"). Native dialogs keep their own.
void showFileDatesInTurkish(QFileDialog &dialog);
