// Settings: load at construction, save with the button.
#include "app/connectionform/connectionform.h"
#include "app/windowservices.h"
#include "app/wstest.h"
#include "settings/storedsettings.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

namespace {

using StatusColour = WsTest::StatusColour;

CredentialStore &credentialStore() { return windowCredentialStore(); }

const QString passwordAwaited = QStringLiteral("Kayıtlı parola sistemin parola deposundan bekleniyor; sistem "
                                               "anahtarlığı açmanızı isteyebilir.");

// Why the password field is empty after the store answered at start; nothing when the password came.
std::optional<std::pair<QString, StatusColour>> passwordLookupStatus(const PasswordAnswer &answer) {
  if (!answer.failure) {
    if (answer.password)
      return std::nullopt;
    return std::pair(QStringLiteral("Kayıtlı parola bulunamadı; parolayı yazıp Kaydet ile saklayabilirsiniz."),
                     StatusColour::Black);
  }
  if (*answer.failure == CredentialFailure::Refused)
    return std::pair(QStringLiteral("Kayıtlı parola alınmadı: parola deposunun açılması iptal edildi; parolayı "
                                    "yazıp Giriş'e basın."),
                     StatusColour::Red);
  return std::pair(QStringLiteral("Kayıtlı parola alınamadı; parolayı yazıp Giriş'e basın."), StatusColour::Red);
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
  std::optional<QString> passwordOwner; // the user name whose password the store is asked for
  if (const auto stored = readStoredSettingsFile(configFileName.toStdString())) {
    connection.address = QString::fromStdString(stored->address);
    if (stored->userName)
      connection.userName = QString::fromStdString(*stored->userName);
    if (stored->password)
      connection.password = QString::fromStdString(*stored->password);
    if (stored->passwordInStore) {
      connection.password.clear();
      passwordOwner = QString::fromStdString(*stored->userName);
    }
    if (stored->complete) {
      connection.firmCode = QString::fromStdString(stored->firmCode);
      connection.periodCode = QString::fromStdString(stored->periodCode);
      fontBoyu = stored->fontSize;
    }
  }
  _ui.cmb_Font->setCurrentText(QString::number(fontBoyu));

  connection.settings = readConnectionSettingsFile(configFileName.toStdString());
  connection.clientKeyPassphrase.clear();
  connectionForm().setValues(connection);
  if (passwordOwner)
    askStoredPassword(*passwordOwner);
  if (!connection.settings.clientCertFile.empty())
    askStoredPassphrase();
}

void WsTest::askStoredPassword(const QString &userName) {
  auto answered = std::make_shared<bool>(false);
  QPointer<WsTest> alive(this);
  credentialStore().readPasswordLater(userName.toStdString(), [alive, userName, answered](const PasswordAnswer &got) {
    *answered = true;
    if (alive)
      alive->takeStoredPassword(userName, got);
  });
  if (!*answered)
    setStatus(passwordAwaited, StatusColour::Black);
}

void WsTest::takeStoredPassword(const QString &userName, const PasswordAnswer &answer) {
  ConnectionValues values = connectionForm().values();
  const bool fieldsChanged = values.userName.trimmed() != userName || !values.password.isEmpty();
  // The waiting note goes when the answer comes, unless something else was said meanwhile.
  const bool noteShown = _ui.lbl_ServisBilgiDurum->text() == passwordAwaited;
  if (fieldsChanged) {
    if (noteShown)
      setStatus(QString(), StatusColour::Black);
    return;
  }
  if (answer.password) {
    values.password = QString::fromStdString(*answer.password);
    connectionForm().setValues(values);
  }
  if (const auto status = passwordLookupStatus(answer))
    setStatus(status->first, status->second);
  else if (noteShown)
    setStatus(QString(), StatusColour::Black);
}

void WsTest::askStoredPassphrase() {
  QPointer<WsTest> alive(this);
  credentialStore().readPasswordLater(clientKeyPassphraseAccount, [alive](const PasswordAnswer &got) {
    if (!alive || !got.password)
      return; // as with the password: a store that cannot be asked leaves the passphrase empty
    ConnectionValues values = alive->connectionForm().values();
    if (!values.clientKeyPassphrase.isEmpty())
      return;
    values.clientKeyPassphrase = QString::fromStdString(*got.password);
    alive->connectionForm().setValues(values);
  });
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
