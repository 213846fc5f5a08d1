#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>

// What the export tests share: a reply with every kind of cell, and the independent readers the
// exports are read back with (Python's csv module, openpyxl, and LibreOffice Calc opening the CSV as a
// spreadsheet user would).

// Four records: Turkish letters, a formula, separators, a number beyond doubles, nested values.
extern const char *const kReply;

// Runs Python with the arguments; its standard output.
QByteArray runPython(const QStringList &arguments, int timeoutMs = 60000);

// Runs a Python program on a file; its standard output.
QByteArray python(const QString &program, const QString &file);

// The CSV file opened in LibreOffice Calc with the CSV filter options given, as rows of [kind, value].
QJsonArray openedInSpreadsheet(const QString &filterOptions, const QString &file);
