#pragma once

#include "settings/storedsettings.h"
#include "wsclient/transport.h"

#include <QObject>
#include <QString>

#include <string>

class QComboBox;
class QLineEdit;
class QWidget;

// What the connection is made of: the fields of the top block and what the "Bağlantı…" dialog sets.
struct ConnectionValues {
  QString address;
  QString userName;
  QString password;
  QString firmCode;
  QString periodCode;
  QString lang; // the login language
  QString apiKey;
  // Own authorities, client certificate and key, reply and time limits, the table's CSV dialect.
  ConnectionSettings settings;
  QString clientKeyPassphrase; // kept in the credential store, never in the file
};

// The addresses the settings give, else the build's: the template archive "JSON'ları Güncelle"
// downloads, and the documentation site's base address (always ending with /).
std::string templateArchiveUrlOf(const ConnectionSettings &settings);
std::string docBaseUrlOf(const ConnectionSettings &settings);

// The window's connection: reads and writes its fields, holds the settings of the connection dialog
// and the key's passphrase, and remembers whether the credential store has been answered in this run.
// The run button, the login, the profile row and the settings go through it.
class ConnectionForm : public QObject {
  Q_OBJECT
public:
  // The window's fields; the form writes them, the window keeps them.
  struct Fields {
    QLineEdit *address;
    QLineEdit *userName;
    QLineEdit *password;
    QLineEdit *firmCode;
    QLineEdit *periodCode;
    QComboBox *lang;
    QLineEdit *apiKey;
  };
  // `window` is the parent, and the parent of the connection dialog.
  ConnectionForm(const Fields &fields, QWidget *window);

  // The fields' texts as typed (untrimmed), the dialog's settings and the passphrase.
  ConnectionValues values() const;
  // Writes every field; a language the list lacks is added to it, an empty one leaves the choice.
  void setValues(const ConnectionValues &values);

  // The dialog's part alone, for what reads or keeps one setting (the reply limits, the CSV dialect)
  // without touching the fields.
  const ConnectionSettings &settings() const { return settings_; }
  void setSettings(const ConnectionSettings &settings) { settings_ = settings; }

  // How an exchange reaches `address` with these settings and the key's passphrase.
  TransportOptions transportOptions(const std::string &address) const;

  // The "Bağlantı…" dialog over the settings and the passphrase, with the phases of the last run
  // (`lastTiming`). Accepted, they are in force for the next exchange; true then.
  bool editInDialog(const QString &lastTiming);

  // The credential store has taken a password in this run, so its prompts (a keyring to create or
  // unlock) are behind the user.
  bool passwordStoreAnswered() const { return passwordStoreAnswered_; }
  void notePasswordStoreAnswered() { passwordStoreAnswered_ = true; }

private:
  Fields fields_;
  ConnectionSettings settings_;
  QString clientKeyPassphrase_;
  bool passwordStoreAnswered_ = false;
};
