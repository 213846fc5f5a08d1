// Settings: load at construction, save with the button.
#include "app/wstest.h"
#include "settings/keychain/keychainstore.h"
#include "settings/storedsettings.h"

#include <QComboBox>
#include <QLineEdit>

#include <exception>
#include <iostream>

namespace {

CredentialStore &credentialStore() {
  if (CredentialStore *store = credentialStoreForTests())
    return *store;
  static KeychainStore platformStore;
  return platformStore;
}

} // namespace

void WsTest::loadSettings() {
  txt_FirmaKodu->clear();
  txt_DonemKodu->clear();
  fontBoyu = 14;
  if (const auto stored = readStoredSettingsFile(configFileName.toStdString(), &credentialStore())) {
    txt_Adres->setText(QString::fromStdString(stored->address));
    if (stored->userName)
      txt_KullaniciAdi->setText(QString::fromStdString(*stored->userName));
    if (stored->password)
      txt_Sifre->setText(QString::fromStdString(*stored->password));
    if (stored->complete) {
      txt_FirmaKodu->setText(QString::fromStdString(stored->firmCode));
      txt_DonemKodu->setText(QString::fromStdString(stored->periodCode));
      fontBoyu = stored->fontSize;
    }
  }
  cmb_Font->setCurrentText(QString::number(fontBoyu));

  _connection = readConnectionSettingsFile(configFileName.toStdString());
  _clientKeyPassphrase.clear();
  if (!_connection.clientCertFile.empty()) {
    try {
      if (const auto stored = credentialStore().readPassword(clientKeyPassphraseAccount))
        _clientKeyPassphrase = QString::fromStdString(*stored);
    } catch (const std::exception &) {
      // as with the password: a store that cannot be asked leaves the passphrase empty
    }
  }
}

void WsTest::btn_ParametreKaydet_clicked() {
  SettingsToSave settings;
  settings.address = txt_Adres->text().toStdString();
  settings.userName = txt_KullaniciAdi->text().toStdString();
  settings.firmCode = txt_FirmaKodu->text().toStdString();
  settings.periodCode = txt_DonemKodu->text().toStdString();
  settings.fontSize = fontBoyu;
  settings.lang = cmb_Lang->currentText().toStdString();
  settings.connection = _connection;
  const auto text = settingsFileText(settings);
  if (!text) {
    std::cerr << "Settings not saved: a value cannot be stored in " << configFileName.toStdString() << "\n";
    return;
  }
  // The file gives the user name back without its surrounding blanks, so the password is kept under
  // that name. A store that cannot be reached (no keyring on this desktop) does not cost the rest.
  bool passwordStored = true;
  try {
    credentialStore().writePassword(txt_KullaniciAdi->text().trimmed().toStdString(), txt_Sifre->text().toStdString());
    if (!_connection.clientCertFile.empty() || !_clientKeyPassphrase.isEmpty())
      credentialStore().writePassword(clientKeyPassphraseAccount, _clientKeyPassphrase.toStdString());
  } catch (const std::exception &failure) {
    std::cerr << "Password not stored: " << failure.what() << "\n";
    passwordStored = false;
  }
  try {
    replaceFileContent(configFileName.toStdString(), *text);
  } catch (const std::exception &failure) {
    std::cerr << "Settings not saved: " << failure.what() << "\n";
    return;
  }
  if (!passwordStored) {
    setStatus(QStringLiteral("Parola saklanamadı: sistemin parola deposu yanıt vermiyor; diğer ayarlar kaydedildi."),
              StatusColour::Red);
    return;
  }
  splashMessage(QStringLiteral("Parametre kaydedildi!"));
}
