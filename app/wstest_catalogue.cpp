// Catalogue tree, filter, template loading and writing back, documentation links.
#include "app/wstest.h"

#include "buildconfig.h"
#include "catalogue/datafolder.h"
#include "catalogue/doclinks.h"
#include "catalogue/scan.h"
#include "catalogue/servicetree.h"
#include "catalogue/templatefile.h"
#include "catalogue/usercatalogue.h"
#include "common/utf8path.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTreeWidgetItem>
#include <QUrl>

#include <cstdio>
#include <iostream>

bool isServiceLeaf(const QTreeWidgetItem *item) {
  return item != nullptr && item->text(0).endsWith(QStringLiteral(".json"));
}

QString WsTest::userDataFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QStringLiteral("OrvWSTester"));
}

QString WsTest::catalogueFolder() const {
  const QString appDir = getAppDir();
  const std::filesystem::path exeDir = pathFromUtf8(appDir.toStdString());
  if (!runsInstalled(exeDir))
    return appDir + QDir::separator() + _jsonFilesPath;
  const QString copy = QDir::toNativeSeparators(QDir(userDataFolder()).filePath(_jsonFilesPath));
  const std::filesystem::path shipped = shippedDataFolder(exeDir) / pathFromUtf8(_jsonFilesPath.toStdString());
  if (!seedUserCatalogue(shipped, pathFromUtf8(copy.toStdString())))
    std::cerr << "Cannot copy the shipped templates to " << copy.toStdString() << "\n";
  return copy;
}

QTreeWidgetItem *WsTest::currentServiceLeaf() const {
  QTreeWidgetItem *item = lsv_Servisler->currentItem();
  return isServiceLeaf(item) ? item : nullptr;
}

void WsTest::findAllServices(const QString &serviceName) {
  const QString root = catalogueFolder();
  std::printf("Current dir is %s\n", QDir::toNativeSeparators(root).toUtf8().constData());
  std::fflush(stdout);

  const CatalogueScan scan = scanCatalogue(pathFromUtf8(root.toStdString()), serviceName.toStdString());
  for (const auto &[name, relativePath] : scan.relativePaths)
    jsonFileDict.insert(QString::fromStdString(name), QString::fromStdString(relativePath));

  lbl_ServisSayisi->setText(QStringLiteral("Servis sayısı: ") + QString::number(scan.names.size()));
  QStringList names;
  names.reserve(static_cast<qsizetype>(scan.names.size()));
  for (const auto &name : scan.names)
    names.append(QString::fromStdString(name));
  createDataTree(names);
}

namespace {
QTreeWidgetItem *toTreeItem(const ServiceTreeItem &node) {
  auto *item = new QTreeWidgetItem(QStringList{QString::fromStdString(node.text)});
  for (const auto &child : node.children)
    item->addChild(toTreeItem(child));
  return item;
}
} // namespace

void WsTest::createDataTree(const QStringList &jsonList) {
  lsv_Servisler->clear();
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(jsonList.size()));
  for (const auto &name : jsonList)
    names.push_back(name.toStdString());
  QList<QTreeWidgetItem *> modules;
  for (const auto &module : buildServiceTree(names))
    modules.append(toTreeItem(module));
  lsv_Servisler->insertTopLevelItems(0, modules);
}

void WsTest::txt_Ara_changed() {
  const QString text = txt_Ara->text().toLower();
  findAllServices(text);
  if (text.isEmpty())
    lsv_Servisler->collapseAll();
  else
    lsv_Servisler->expandAll();
}

void WsTest::txt_Ara_selected() { lsv_Servisler->clearSelection(); }

void WsTest::currentItemChanged(QTreeWidgetItem *, QTreeWidgetItem *) { lsv_Servisler->resizeColumnToContents(0); }

// toPlainText() turns no-break spaces into spaces and line separators (U+2028) into line feeds; the
// raw text keeps both and has U+2029 between blocks.
QString WsTest::requestText() const {
  QString text = txe_Input->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

void WsTest::lsv_Servisler_clicked() {
  QTreeWidgetItem *item = currentServiceLeaf();
  if (item == nullptr)
    return;
  txe_Input->clear();
  _loadedTemplate = {};
  const QString name = item->text(0);
  const auto entry = jsonFileDict.constFind(name);
  if (entry == jsonFileDict.constEnd()) {
    std::cerr << "No template file for " << name.toStdString() << "\n";
    return;
  }
  QFile file(catalogueFolder() + QDir::separator() + entry.value());
  if (!file.open(QIODevice::ReadOnly)) {
    std::cerr << "Cannot read " << file.fileName().toStdString() << ": " << file.errorString().toStdString() << "\n";
    return;
  }
  const QByteArray bytes = file.readAll();
  const std::string text = normaliseLineEnds(bytes.toStdString());
  lbl_ServisYolu->setText(entry.value());
  lbl_ServisYolu->adjustSize();
  txe_Input->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  _loadedTemplate = {requestText(), QByteArray::fromStdString(text)};
}

void WsTest::btn_InputToFile_clicked() {
  QTreeWidgetItem *item = currentServiceLeaf();
  if (item == nullptr)
    return;
  const auto entry = jsonFileDict.constFind(item->text(0));
  if (entry == jsonFileDict.constEnd()) {
    std::cerr << "No template file for " << item->text(0).toStdString() << "\n";
    return;
  }
  // Written beside the template and renamed over it, so a failed write leaves the old one whole.
  // An unedited template goes back with the bytes it was read with, so that what the editor cannot
  // hold (a block break other than a line feed, bytes that are not UTF-8) survives as well.
  const QString text = requestText();
  const QByteArray bytes = text == _loadedTemplate.text ? _loadedTemplate.bytes : text.toUtf8();
  QSaveFile file(catalogueFolder() + QDir::separator() + entry.value());
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit()) {
    std::cerr << "Cannot write " << file.fileName().toStdString() << ": " << file.errorString().toStdString() << "\n";
    return;
  }
  splashMessage(QStringLiteral("Dosyaya yazıldı."));
}

void WsTest::btn_ServisLinki_clicked() { servisLinkiAc(); }

QString WsTest::currentDocumentationUrl() const {
  const std::string base = buildconfig::docBaseUrl;
  const QTreeWidgetItem *item = lsv_Servisler->currentItem();
  if (item == nullptr)
    return QString::fromStdString(documentationStartPage(base));
  if (!isServiceLeaf(item))
    return QString::fromStdString(documentationForItem(base, item->text(0).toStdString()));
  const auto entry = jsonFileDict.constFind(item->text(0));
  if (entry == jsonFileDict.constEnd()) {
    std::cerr << "No template file for " << item->text(0).toStdString() << "\n";
    return QString();
  }
  const auto url =
      documentationForLeaf(base, entry.value().toStdString(), static_cast<char>(QDir::separator().toLatin1()));
  return url ? QString::fromStdString(*url) : QString();
}

void WsTest::servisLinkiAc() {
  const QString url = currentDocumentationUrl();
  if (!url.isEmpty())
    QDesktopServices::openUrl(QUrl(url));
}
