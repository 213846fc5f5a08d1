#pragma once

#include "settings/storedsettings.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <optional>

// The "Bağlantı…" dialog: extra authority file, client certificate and key, the key's passphrase,
// the template archive and documentation addresses (the build's shown while none is set), and the
// phases of the last run. Built in code; its fields are public so that tests fill them.
class ConnectionDialog : public QDialog {
public:
  ConnectionDialog(const ConnectionSettings &settings, const QString &passphrase, const QString &lastTiming,
                   QWidget *parent = nullptr);

  // The settings as the fields give them; the reply and time limits are kept as they came.
  ConnectionSettings settings() const;
  QString passphrase() const { return txt_AnahtarParolasi->text(); }

  QLineEdit *txt_CaDosyasi = nullptr;
  QLineEdit *txt_IstemciSertifikasi = nullptr;
  QLineEdit *txt_IstemciAnahtari = nullptr;
  QLineEdit *txt_AnahtarParolasi = nullptr;
  QLineEdit *txt_SablonArsivi = nullptr;
  QLineEdit *txt_DokumanAdresi = nullptr;
  QLabel *lbl_Zamanlama = nullptr;

private:
  // The keys the dialog does not show, kept as they came.
  ConnectionSettings unshown_;
};
