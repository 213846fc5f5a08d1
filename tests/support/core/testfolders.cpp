#include "tests/support/core/testfolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

TestFolders::TestFolders() { QDir(app.path()).mkpath(QStringLiteral("json_files")); }

void TestFolders::addTemplate(const QString &relativePath, const QByteArray &content) {
  const QString path = catalogueDir() + QLatin1Char('/') + relativePath;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly))
    file.write(content);
}

void TestFolders::copyShippedCatalogue() {
  const QString source = qEnvironmentVariable("ORVWS_SOURCE_DIR") + QStringLiteral("/json_files");
  QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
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
