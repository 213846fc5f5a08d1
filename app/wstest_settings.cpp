// Settings: load at construction, save with the button.
#include "app/connectionform/connectionform.h"
#include "app/windowservices.h"
#include "app/wstest.h"
#include "settings/storedsettings.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>

#include <exception>
#include <iostream>
#include <optional>
#include <utility>

namespace {

using StatusColour = WsTest::StatusColour;

CredentialStore &credentialStore() { return windowCredentialStore(); }

// Why the password field is empty after the start, when the store was asked; nothing when it is not.
std::optional<std::pair<QString, StatusColour>> passwordLookupStatus(const StoredSettings &stored) {
  switch (stored.passwordLookup) {
  case PasswordLookup::NotStored:
    return std::pair(QStringLiteral("Kayıtlı parola bulunamadı; parolayı yazıp Kaydet ile saklayabilirsiniz."),
                     StatusColour::Black);
  case PasswordLookup::Failed:
    switch (stored.storeFailure) {
    case CredentialFailure::NoAnswer:
      return std::pair(QStringLiteral("Kayıtlı parola alınamadı: sistemin parola deposu yanıt vermiyor."),
                       StatusColour::Red);
    case CredentialFailure::Refused:
      return std::pair(QStringLiteral("Kayıtlı parola alınmadı: parola deposunun açılması iptal edildi."),
                       StatusColour::Red);
    case CredentialFailure::Other:
      return std::pair(QStringLiteral("Kayıtlı parola alınamadı: sistemin parola deposu hata bildirdi."),
                       StatusColour::Red);
    }
    break;
  case PasswordLookup::NotAsked:
  case PasswordLookup::Found:
    break;
  }
  return std::nullopt;
}

QString passwordNotStoredText(CredentialFailure failure) {
  switch (failure) {
  case CredentialFailure::NoAnswer:
    break;
  case CredentialFailure::Refused:
    return QStringLiteral("Parola saklanmadı: parola deposunun sorusu iptal edildi ya da erişim verilmedi; "
                          "diğer ayarlar kaydedildi.");
  case CredentialFailure::Other:
    return QStringLiteral("Parola saklanamadı: sistemin parola deposu hata bildirdi; diğer ayarlar kaydedildi.");
  }
  return QStringLiteral("Parola saklanamadı: sistemin parola deposu yanıt vermiyor; diğer ayarlar kaydedildi.");
}

// The settings file as the user knows it: under the home folder as "~/…".
QString shownSettingsPath(const QString &file) {
  const QString home = QDir::homePath();
  const QString path = QDir::cleanPath(file);
  if (path.startsWith(home + QLatin1Char('/')))
    return QStringLiteral("~/") + path.mid(home.size() + 1);
  return QDir::toNativeSeparators(path);
}

} // namespace

void WsTest::loadSettings() {
  ConnectionValues connection = connectionForm().values();
  connection.firmCode.clear();
  connection.periodCode.clear();
  fontBoyu = 14;
  if (const auto stored = readStoredSettingsFile(configFileName.toStdString(), &credentialStore())) {
    connection.address = QString::fromStdString(stored->address);
    if (stored->userName)
      connection.userName = QString::fromStdString(*stored->userName);
    if (stored->password)
      connection.password = QString::fromStdString(*stored->password);
    if (stored->complete) {
      connection.firmCode = QString::fromStdString(stored->firmCode);
      connection.periodCode = QString::fromStdString(stored->periodCode);
      fontBoyu = stored->fontSize;
    }
    if (const auto status = passwordLookupStatus(*stored))
      setStatus(status->first, status->second);
  }
  _ui.cmb_Font->setCurrentText(QString::number(fontBoyu));

  connection.settings = readConnectionSettingsFile(configFileName.toStdString());
  connection.clientKeyPassphrase.clear();
  if (!connection.settings.clientCertFile.empty()) {
    try {
      if (const auto stored = credentialStore().readPassword(clientKeyPassphraseAccount))
        connection.clientKeyPassphrase = QString::fromStdString(*stored);
    } catch (const std::exception &) {
      // as with the password: a store that cannot be asked leaves the passphrase empty
    }
  }
  connectionForm().setValues(connection);
}

void WsTest::btn_ParametreKaydet_clicked() {
  ConnectionForm &form = connectionForm();
  const ConnectionValues connection = form.values();
  SettingsToSave settings;
  settings.address = connection.address.toStdString();
  settings.userName = connection.userName.toStdString();
  settings.firmCode = connection.firmCode.toStdString();
  settings.periodCode = connection.periodCode.toStdString();
  settings.fontSize = fontBoyu;
  settings.lang = connection.lang.toStdString();
  settings.connection = connection.settings;
  const auto text = settingsFileText(settings);
  if (!text) {
    std::cerr << "Settings not saved: a value cannot be stored in " << configFileName.toStdString() << "\n";
    setStatus(QStringLiteral("Ayarlar kaydedilmedi: bir değer %1 dosyasında saklanamaz (satır sonu ya da "
                             "denetim karakteri).")
                  .arg(shownSettingsPath(configFileName)),
              StatusColour::Red);
    return;
  }
  // The file gives the user name back without its surrounding blanks, so the password is kept under
  // that name. A store that cannot be reached (no keyring on this desktop) does not cost the rest.
  bool passwordStored = true;
  CredentialFailure storeFailure = CredentialFailure::Other;
  // The system may now put its own prompt before the user (on Linux, creating a keyring when there is
  // none): said first, so that the prompt does not come out of nowhere. Once the store has taken a
  // password in this run there is nothing left to ask.
  const QString statusBefore = _ui.lbl_ServisBilgiDurum->text();
  const QString styleBefore = _ui.lbl_ServisBilgiDurum->styleSheet();
  const bool noteShown = !form.passwordStoreAnswered() && credentialStore().mayAskUser();
  if (noteShown) {
    setStatus(QStringLiteral("Parola sistemin parola deposuna kaydediliyor; sistem bir anahtarlık oluşturmanızı "
                             "ya da açmanızı isteyebilir."),
              StatusColour::Black);
    _ui.lbl_ServisBilgiDurum->repaint();
  }
  try {
    credentialStore().writePassword(connection.userName.trimmed().toStdString(), connection.password.toStdString());
    if (!connection.settings.clientCertFile.empty() || !connection.clientKeyPassphrase.isEmpty())
      credentialStore().writePassword(clientKeyPassphraseAccount, connection.clientKeyPassphrase.toStdString());
    form.notePasswordStoreAnswered();
  } catch (const std::exception &failure) {
    std::cerr << "Password not stored: " << failure.what() << "\n";
    passwordStored = false;
    storeFailure = credentialFailureOf(failure);
  }
  if (noteShown) {
    _ui.lbl_ServisBilgiDurum->setText(statusBefore);
    _ui.lbl_ServisBilgiDurum->setStyleSheet(styleBefore);
  }
  try {
    replaceFileContent(configFileName.toStdString(), *text);
  } catch (const std::exception &failure) {
    std::cerr << "Settings not saved: " << failure.what() << "\n";
    setStatus(QStringLiteral("Ayarlar kaydedilemedi: %1").arg(shownSettingsPath(configFileName)), StatusColour::Red);
    return;
  }
  if (!passwordStored) {
    setStatus(passwordNotStoredText(storeFailure), StatusColour::Red);
    return;
  }
  splashMessage(QStringLiteral("Parametre kaydedildi!"));
  setStatus(QStringLiteral("Ayarlar kaydedildi: %1").arg(shownSettingsPath(configFileName)), StatusColour::Green);
}
