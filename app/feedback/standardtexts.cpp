#include "app/feedback/standardtexts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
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

namespace {
// The file dialog's type names, which Debian's qtbase_tr.qm does not hold (Qt 6 moved them to the
// context QAbstractFileIconProvider): without them a folder is "Folder" in a Turkish dialog.
class FileTypeTexts : public QTranslator {
public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char *context, const char *sourceText, const char *, int) const override {
    const QByteArrayView where(context);
    if (where != "QAbstractFileIconProvider" && where != "QFileIconProvider")
      return QString();
    const QByteArrayView text(sourceText);
    if (text == "Folder")
      return QStringLiteral("Klasör");
    if (text == "File Folder")
      return QStringLiteral("Dosya Klasörü");
    if (text == "Drive")
      return QStringLiteral("Sürücü");
    if (text == "File")
      return QStringLiteral("Dosya");
    if (text == "%1 File")
      return QStringLiteral("%1 Dosyası");
    if (text == "Alias" || text == "Shortcut")
      return QStringLiteral("Kısayol");
    if (text == "Unknown")
      return QStringLiteral("Bilinmeyen");
    return QString();
  }
};

// The file system model's "Date Modified" column, written again in the default locale.
class FileDates : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex &index, int role) const override {
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (files && index.column() == 3 && role == Qt::DisplayRole) {
      const QDateTime modified = files->lastModified(mapToSource(index));
      if (modified.isValid())
        return QLocale().toString(modified, QLocale::ShortFormat);
    }
    return QIdentityProxyModel::data(index, role);
  }
};
} // namespace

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
  QCoreApplication::installTranslator(new FileTypeTexts(QCoreApplication::instance()));
  // Dates in the file dialog ("18 Ara 2026", not "18 Dec 2026") and Qt's other locale texts.
  QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
  return true;
}

void showFileDatesInTurkish(QFileDialog &dialog) { dialog.setProxyModel(new FileDates(&dialog)); }
