#pragma once

#include <QString>

// Qt's own Turkish texts for its standard buttons ("Evet", "Hayır", "Tamam"), so that the message
// boxes speak the window's language.

// The file qtbase_tr.qm beside the executable (packaged builds ship it there), else in Qt's
// translations folder; empty when neither holds it.
QString qtTurkishTextsFile(const QString &appDir);

// Installs that file for the application. Returns false when it is missing or unreadable: the boxes
// then keep Qt's English texts. Installing again leaves the first one in place.
bool installQtTurkishTexts(const QString &appDir);
