// The "Bağlantı…" dialog: own authorities, client certificate and key, the key's passphrase.
#include "app/connectionform/connectiondialog.h"

#include "app/feedback/dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace {
// A path field with its "…" button, which picks the file through the window's dialog seam.
QWidget *pathRow(QWidget *parent, QLineEdit *field, const QString &title) {
  auto *row = new QWidget(parent);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field, 1);
  auto *pick = new QToolButton(row);
  pick->setText(QStringLiteral("…"));
  pick->setToolTip(title);
  layout->addWidget(pick);
  QObject::connect(pick, &QToolButton::clicked, row, [field, title, row] {
    const QString chosen = Dialogs::chooseFile(row->window(), title, field->text());
    if (!chosen.isEmpty())
      field->setText(chosen);
  });
  return row;
}
} // namespace

ConnectionDialog::ConnectionDialog(const ConnectionSettings &settings, const QString &passphrase,
                                   const QString &lastTiming, QWidget *parent)
    : QDialog(parent), unshown_(settings) {
  setWindowTitle(QStringLiteral("Bağlantı"));
  auto *form = new QFormLayout(this);
  txt_CaDosyasi = new QLineEdit(QString::fromStdString(settings.caFile), this);
  txt_CaDosyasi->setToolTip(
      QStringLiteral("Şirketinizin sertifika yetkilisi (PEM); sistemin güvendiği yetkililere ek olarak güvenilir."));
  txt_IstemciSertifikasi = new QLineEdit(QString::fromStdString(settings.clientCertFile), this);
  txt_IstemciAnahtari = new QLineEdit(QString::fromStdString(settings.clientKeyFile), this);
  txt_AnahtarParolasi = new QLineEdit(passphrase, this);
  txt_AnahtarParolasi->setEchoMode(QLineEdit::Password);
  txt_AnahtarParolasi->setToolTip(QStringLiteral("Sistemin parola deposunda saklanır, dosyaya yazılmaz."));
  form->addRow(QStringLiteral("Sertifika yetkilisi dosyası:"),
               pathRow(this, txt_CaDosyasi, QStringLiteral("Sertifika yetkilisi dosyasını seçin")));
  form->addRow(QStringLiteral("İstemci sertifikası:"),
               pathRow(this, txt_IstemciSertifikasi, QStringLiteral("İstemci sertifikasını seçin")));
  form->addRow(QStringLiteral("İstemci anahtarı:"),
               pathRow(this, txt_IstemciAnahtari, QStringLiteral("İstemci anahtarını seçin")));
  form->addRow(QStringLiteral("Anahtar parolası:"), txt_AnahtarParolasi);
  lbl_Zamanlama =
      new QLabel(lastTiming.isEmpty() ? QStringLiteral("Henüz çalıştırılmış istek yok.") : lastTiming, this);
  form->addRow(QStringLiteral("Son istek:"), lbl_Zamanlama);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Tamam"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("İptal"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

ConnectionSettings ConnectionDialog::settings() const {
  ConnectionSettings result = unshown_;
  result.caFile = txt_CaDosyasi->text().trimmed().toStdString();
  result.clientCertFile = txt_IstemciSertifikasi->text().trimmed().toStdString();
  result.clientKeyFile = txt_IstemciAnahtari->text().trimmed().toStdString();
  return result;
}
