/*
 * Gives a window test a throwaway application folder and HOME. The fixture's constructor redirects
 * both for the whole process and puts the dialogs in test mode, so it has to exist before
 * makeWindow builds a window and stay alive while the window uses the folders. Templates go into
 * the redirected json_files. Two fixtures alive at once would overwrite each other's redirection.
 */
#include "tests/support/testsupport.h"

#include "app/feedback/dialogs.h"
#include "app/wstest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

WindowFixture::WindowFixture() : oldHome(qgetenv("HOME")) {
  QDir(app.path()).mkpath(QStringLiteral("json_files"));
  qputenv("HOME", home.path().toUtf8());
  WsTest::setAppDirOverride(app.path());
  Dialogs::setTestMode(true);
  Dialogs::clearShown();
}

WindowFixture::~WindowFixture() {
  qputenv("HOME", oldHome);
  WsTest::setAppDirOverride(QString());
}

void WindowFixture::addTemplate(const QString &relativePath, const QByteArray &content) {
  const QString path = catalogueDir() + QLatin1Char('/') + relativePath;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly))
    file.write(content);
}

void WindowFixture::copyShippedCatalogue() {
  const QString source = qEnvironmentVariable("ORVWS_SOURCE_DIR") + QStringLiteral("/json_files");
  QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // The path relative to the source keeps subfolders: json_files/a/b.json arrives as a/b.json.
    addTemplate(QDir(source).relativeFilePath(path), readFileBytes(path));
  }
}

QString WindowFixture::appDir() const { return app.path(); }
QString WindowFixture::catalogueDir() const { return app.path() + QStringLiteral("/json_files"); }
QString WindowFixture::homeDir() const { return home.path(); }

std::unique_ptr<WsTest> WindowFixture::makeWindow() {
  Dialogs::clearShown();
  return std::make_unique<WsTest>();
}

namespace {
QtMessageHandler passOn = nullptr;

void dropSizeHintWarning(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (!message.contains(QStringLiteral("does not support propagateSizeHints")))
    passOn(type, context, message);
}
} // namespace

void dropOffscreenSizeHintWarnings() {
  // A second installation would return dropSizeHintWarning itself as the previous handler, and it
  // would then call itself without end.
  if (passOn == nullptr)
    passOn = qInstallMessageHandler(dropSizeHintWarning);
}

QByteArray readFileBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
