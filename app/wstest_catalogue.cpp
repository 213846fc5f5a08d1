// Catalogue tree, filter, template loading and writing back, documentation links.
#include "app/connectionform/connectionform.h"
#include "app/feedback/dialogs.h"
#include "app/wstest.h"

#include "catalogue/datafolder.h"
#include "catalogue/doclinks.h"
#include "catalogue/scan.h"
#include "catalogue/servicetree.h"
#include "catalogue/templatefile.h"
#include "catalogue/usercatalogue.h"
#include "common/utf8path.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTreeWidgetItem>
#include <QUrl>

#include <cstdio>
#include <iostream>

bool isServiceLeaf(const QTreeWidgetItem *item) {
  return item != nullptr && item->text(0).endsWith(QStringLiteral(".json"));
}

QString WsTest::userDataFolder() { return QString::fromStdString(utf8FromPath(::userDataFolder())); }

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
  QTreeWidgetItem *item = _ui.lsv_Servisler->currentItem();
  return isServiceLeaf(item) ? item : nullptr;
}

void WsTest::findAllServices(const QString &serviceName) {
  const QString root = catalogueFolder();
  std::printf("Current dir is %s\n", QDir::toNativeSeparators(root).toUtf8().constData());
  std::fflush(stdout);

  const CatalogueScan scan = scanCatalogue(pathFromUtf8(root.toStdString()), serviceName.toStdString());
  for (const auto &[name, relativePath] : scan.relativePaths)
    jsonFileDict.insert(QString::fromStdString(name), QString::fromStdString(relativePath));

  _ui.lbl_ServisSayisi->setText(QStringLiteral("Servis sayısı: ") + QString::number(scan.names.size()));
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
  _ui.lsv_Servisler->clear();
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(jsonList.size()));
  for (const auto &name : jsonList)
    names.push_back(name.toStdString());
  QList<QTreeWidgetItem *> modules;
  for (const auto &module : buildServiceTree(names))
    modules.append(toTreeItem(module));
  _ui.lsv_Servisler->insertTopLevelItems(0, modules);
  fitTreeColumn();
}

// Names are never elided: the column takes the width of the longest shown name, and the tree scrolls
// sideways where that is wider than the pane.
void WsTest::fitTreeColumn() { _ui.lsv_Servisler->resizeColumnToContents(0); }

void WsTest::txt_Ara_changed() {
  const QString text = _ui.txt_Ara->text().toLower();
  findAllServices(text);
  {
    // expandAll() reports each folder it opens; the column is fitted once below, not once a folder.
    const QSignalBlocker blocker(_ui.lsv_Servisler);
    if (text.isEmpty())
      _ui.lsv_Servisler->collapseAll();
    else
      _ui.lsv_Servisler->expandAll();
  }
  fitTreeColumn();
}

void WsTest::txt_Ara_selected() { _ui.lsv_Servisler->clearSelection(); }

void WsTest::currentItemChanged(QTreeWidgetItem *, QTreeWidgetItem *) { fitTreeColumn(); }

// toPlainText() turns no-break spaces into spaces and line separators (U+2028) into line feeds; the
// raw text keeps both and has U+2029 between blocks.
QString WsTest::requestText() const {
  QString text = _ui.txe_Input->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

bool WsTest::hasUnsavedEdits() const {
  return !_loadedTemplate.name.isEmpty() && requestText() != _loadedTemplate.text;
}

// Asked when the user leaves an edited template for another one. False: stay with the edit.
bool WsTest::settleUnsavedEdits() {
  const QMessageBox::StandardButton answer = Dialogs::ask(
      QStringLiteral("Kaydedilmemiş Değişiklikler"),
      QStringLiteral("%1 şablonundaki değişiklikler kaydedilmedi.\nKaydetmek ister misiniz?").arg(_loadedTemplate.name),
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Save,
      {{QMessageBox::Save, QStringLiteral("Kaydet")},
       {QMessageBox::Discard, QStringLiteral("Kaydetme")},
       {QMessageBox::Cancel, QStringLiteral("Vazgeç")}});
  if (answer == QMessageBox::Discard)
    return true;
  if (answer == QMessageBox::Save && writeLoadedTemplate())
    return true;
  return false;
}

// Makes the edited template the tree's current item again (when the filter still shows it) without
// reloading it.
void WsTest::reselectLoadedTemplate() {
  const QSignalBlocker blocker(_ui.lsv_Servisler);
  QTreeWidgetItem *loaded = nullptr;
  for (QTreeWidgetItem *item :
       _ui.lsv_Servisler->findItems(_loadedTemplate.name, Qt::MatchExactly | Qt::MatchRecursive))
    if (isServiceLeaf(item))
      loaded = item;
  if (loaded != nullptr)
    _ui.lsv_Servisler->setCurrentItem(loaded);
  else
    _ui.lsv_Servisler->setCurrentItem(nullptr);
}

void WsTest::lsv_Servisler_clicked() {
  QTreeWidgetItem *item = currentServiceLeaf();
  if (item == nullptr)
    return;
  const QString name = item->text(0);
  const auto entry = jsonFileDict.constFind(name);
  if (hasUnsavedEdits()) {
    // The edited template current again (after a filter, or a cleared selection): the edit stays.
    if (entry != jsonFileDict.constEnd() && name == _loadedTemplate.name &&
        entry.value() == _loadedTemplate.relativePath)
      return;
    if (!settleUnsavedEdits()) {
      reselectLoadedTemplate();
      return;
    }
  }
  _ui.txe_Input->clear();
  _loadedTemplate = {};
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
  _ui.lbl_ServisYolu->setText(entry.value());
  _ui.lbl_ServisYolu->adjustSize();
  _ui.txe_Input->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  _loadedTemplate = {name, entry.value(), requestText(), QByteArray::fromStdString(text)};
}

// Writes the editor's text over the loaded template: beside it first and renamed over it, so a failed
// write leaves the old one whole. An unedited template goes back with the bytes it was read with, so
// that what the editor cannot hold (a block break other than a line feed, bytes that are not UTF-8)
// survives as well.
bool WsTest::writeTemplate(const QString &relativePath) {
  const QString text = requestText();
  const bool loaded = relativePath == _loadedTemplate.relativePath;
  const QByteArray bytes = loaded && text == _loadedTemplate.text ? _loadedTemplate.bytes : text.toUtf8();
  QSaveFile file(catalogueFolder() + QDir::separator() + relativePath);
  const QString shownPath = QDir::fromNativeSeparators(relativePath);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit()) {
    std::cerr << "Cannot write " << file.fileName().toStdString() << ": " << file.errorString().toStdString() << "\n";
    setStatus(QStringLiteral("Şablon kaydedilemedi: %1 (%2)").arg(shownPath, file.errorString()), StatusColour::Red);
    return false;
  }
  if (loaded) {
    _loadedTemplate.text = text;
    _loadedTemplate.bytes = bytes;
  }
  // The splash goes by in a moment; the status line keeps what was written where.
  setStatus(QStringLiteral("Şablon kaydedildi: %1").arg(shownPath), StatusColour::Green);
  return true;
}

bool WsTest::writeLoadedTemplate() {
  if (!writeTemplate(_loadedTemplate.relativePath))
    return false;
  splashMessage(QStringLiteral("Dosyaya yazıldı."));
  return true;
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
  if (writeTemplate(entry.value()))
    splashMessage(QStringLiteral("Dosyaya yazıldı."));
}

void WsTest::btn_ServisLinki_clicked() { servisLinkiAc(); }

QString WsTest::currentDocumentationUrl() const {
  const std::string base = docBaseUrlOf(connectionForm().settings());
  const QTreeWidgetItem *item = _ui.lsv_Servisler->currentItem();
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
    Dialogs::openOrSayWhere(QUrl(url));
}
