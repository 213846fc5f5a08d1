/*
 * Gives a test its own application and home folders and moves files into and out of them.
 * Templates are written below json_files through the Qt form of writeFile, which hands over to the
 * standard library one; copying the shipped catalogue uses the same path file by file.
 */
#include "tests/support/core/testfolders.h"

#include "tests/support/core/writefile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

TestFolders::TestFolders() { QDir(app.path()).mkpath(QStringLiteral("json_files")); }

void TestFolders::addTemplate(const QString &relativePath, const QByteArray &content) {
  writeFile(catalogueDir() + QLatin1Char('/') + relativePath, content);
}

void TestFolders::copyShippedCatalogue() {
  const QString source = qEnvironmentVariable("ORVWS_SOURCE_DIR") + QStringLiteral("/json_files");
  QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // The path relative to the source keeps the subfolders, so source/a/b.json lands in
    // json_files/a/b.json.
    addTemplate(QDir(source).relativeFilePath(path), readFileBytes(path));
  }
}

QString TestFolders::appDir() const { return app.path(); }
QString TestFolders::catalogueDir() const { return app.path() + QStringLiteral("/json_files"); }
QString TestFolders::homeDir() const { return home.path(); }

QByteArray readFileBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content) {
  // These argument types select the overload of writefile.h, not this function again. The size is
  // passed along, so zero bytes in the content are kept.
  return writeFile(std::filesystem::path(path.toStdU16String()),
                   std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
}
