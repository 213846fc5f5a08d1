#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary application folder (with an empty json_files catalogue) and a temporary home folder, both
// removed with the object.
class TestFolders {
public:
  TestFolders();

  // Writes a template at json_files/<relativePath> (folders created as needed).
  void addTemplate(const QString &relativePath, const QByteArray &content = "{}\n");
  // Copies the shipped catalogue (json_files of the source tree) into the fixture's json_files.
  void copyShippedCatalogue();
  QString appDir() const;
  QString catalogueDir() const;
  QString homeDir() const;

private:
  QTemporaryDir app;
  QTemporaryDir home;
};

// Reads a whole file; an empty array when it cannot be read.
QByteArray readFileBytes(const QString &path);
// writeFile of tests/support/core/writefile.h: the whole file, its folders made first; false on failure.
bool writeFile(const QString &path, const QByteArray &content);
