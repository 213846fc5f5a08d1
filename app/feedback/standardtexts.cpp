#include "app/feedback/standardtexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

QString qtTurkishTextsFile(const QString &appDir) {
  // Beside the program (a packaged build), in an installed tree's data folder, then Qt's own.
  const QString installed = QDir(appDir).filePath(QStringLiteral("../share/orvwstester/translations"));
  for (const QString &folder : {appDir, installed, QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
    const QString path = QDir(folder).filePath(QStringLiteral("qtbase_tr.qm"));
    if (!folder.isEmpty() && QFileInfo(path).isFile())
      return path;
  }
  return QString();
}

bool installQtTurkishTexts(const QString &appDir) {
  static QTranslator *installed = nullptr;
  if (installed != nullptr)
    return true;
  const QString path = qtTurkishTextsFile(appDir);
  auto *translator = new QTranslator(QCoreApplication::instance());
  if (path.isEmpty() || !translator->load(path) || !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  installed = translator;
  return true;
}
