// Template set update from the archive.
#include "app/connectionform/connectionform.h"
#include "app/feedback/busywait.h"
#include "app/wstest.h"

#include "catalogue/download.h"
#include "catalogue/templateupdate.h"
#include "common/failure.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace {
std::filesystem::path toPath(const QString &path) { return std::filesystem::path(path.toStdU16String()); }
} // namespace

QString WsTest::templateArchiveUrl() const {
  return QString::fromStdString(templateArchiveUrlOf(connectionForm().settings()));
}

void WsTest::setTemplateArchiveUrl(const QString &url) {
  ConnectionSettings settings = connectionForm().settings();
  settings.templateArchiveUrl = url.toStdString();
  connectionForm().setSettings(settings);
}

void WsTest::btn_JsonGuncelle_clicked() {
  if (!showDialog())
    return;
  try {
    // The archive goes into a folder of its own, made for this update next to where
    // _tmpZipFileName points and removed afterwards, whatever the outcome.
    const QFileInfo tmpZip(_tmpZipFileName);
    const PrivateFolder folder(toPath(tmpZip.absolutePath()));
    const QString archive = QDir(QString::fromStdU16String(folder.path().u16string())).filePath(tmpZip.fileName());
    serverdanJsonlariGetir(templateArchiveUrl(), archive);
    unZipFiles(archive, catalogueFolder());
  } catch (const WsCancelled &cancelled) {
    // Only the download can be cancelled, before anything of the template set was touched.
    showFailureInResponse(cancelled, "Template set update cancelled");
    return;
  } catch (const std::exception &failure) {
    std::cerr << "Template set update failed: " << failure.what() << "\n";
    // The status line only says that it failed; the reply pane says why, as for the other exchanges.
    const auto *ws = dynamic_cast<const WsFailure *>(&failure);
    showFailureText(QStringLiteral("Şablonlar güncellenemedi (%1).\nNeden: %2")
                        .arg(templateArchiveUrl(), QString::fromStdString(ws ? ws->userText() : failure.what())));
    setStatus(QStringLiteral("GÜNCELLEME BAŞARISIZ."), StatusColour::Red);
    return;
  }
  findAllServices(); // unfiltered; txt_Ara keeps its text
  setStatus(QStringLiteral("JSONLAR BAŞARILI ŞEKİLDE GÜNCELLENDİ."), StatusColour::Green);
}

void WsTest::serverdanJsonlariGetir(const QString &serverPath, const QString &outputFileName) {
  const std::string url = serverPath.toStdString();
  const std::string output = outputFileName.toStdString();
  runWhileWaiting(WaitDisplay{_ui.lbl_ServisBilgiDurum, QStringLiteral("JSONLAR İNDİRİLİYOR..."), _ui.btn_Iptal},
                  [&](const std::atomic<bool> &cancel) { downloadFile(url, output, &cancel); });
}

QString WsTest::unZipFiles(const QString &kaynak, const QString &hedef) {
  try {
    replaceTemplateSet(toPath(kaynak), toPath(hedef), templateSetExtractsInPlace());
  } catch (const std::runtime_error &) {
    throw;
  } catch (const std::exception &failure) {
    throw std::runtime_error(failure.what()); // the window promises runtime_error only
  }
  return hedef;
}
