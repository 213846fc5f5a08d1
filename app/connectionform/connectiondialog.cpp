// The "Bağlantı…" dialog: own authorities, client certificate and key, the key's passphrase, the
// template archive and documentation addresses.
#include "app/connectionform/connectiondialog.h"

#include "app/connectionform/connectionform.h"
#include "app/feedback/dialogs.h"
#include "buildconfig.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace {
// A path field with its "…" button, which picks the file through the window's dialog seam.
QWidget *pathRow(QWidget *parent, QLineEdit *field, const QString &title) {
  // The row takes over the field: addWidget reparents it from the dialog to the row, so both are
  // deleted together.
  auto *row = new QWidget(parent);
  auto *layout = new QHBoxLayout(row);
  // Without margins of its own the nested layout lines up with the plain fields of the form.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field, 1);
  auto *pick = new QToolButton(row);
  pick->setText(QStringLiteral("…"));
  pick->setToolTip(title);
  layout->addWidget(pick);
  // The row is the context object, so the connection ends with it and the captured pointers are
  // not used after it is gone. The lambda copies them, since this function has returned by the
  // time of a click.
  QObject::connect(pick, &QToolButton::clicked, row, [field, title, row] {
    // Picking starts from the path now in the field; a cancelled pick gives an empty string and
    // leaves that path standing.
    const QString chosen = Dialogs::chooseFile(row->window(), title, field->text());
    if (!chosen.isEmpty())
      field->setText(chosen);
  });
  return row;
}

// An address field's value: none (the build's address) while it is left empty, or at the build's
// address when no other was set before, so that a later build's address is followed.
std::optional<std::string> addressSetting(const QLineEdit *field, const std::optional<std::string> &before,
                                          const char *buildAddress) {
  const std::string text = field->text().trimmed().toStdString();
  // With A as the build's address: A in the field gives none if nothing was set before, but stays
  // A if an address was already set; B gives B, and blanks alone give none.
  if (text.empty() || (!before && text == buildAddress))
    return std::nullopt;
  return text;
}
} // namespace

// unshown_ takes the whole of the settings, shown keys included, so that settings() can start from
// it and compare with the earlier addresses.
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
  // The passphrase travels beside the settings, not in them; passphrase() gives it back untrimmed,
  // as blanks may belong to it.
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
  txt_SablonArsivi = new QLineEdit(QString::fromStdString(templateArchiveUrlOf(settings)), this);
  txt_SablonArsivi->setToolTip(QStringLiteral("\"JSON'ları Güncelle\" şablonları bu adresten indirir; boş bırakılırsa "
                                              "programın kendi adresi: %1")
                                   .arg(QString::fromUtf8(buildconfig::templateArchiveUrl)));
  // The address is shown as stored, not through docBaseUrlOf: a slash added there could make an
  // untouched build address differ from buildconfig's, and addressSetting would then store it as a
  // chosen one.
  txt_DokumanAdresi =
      new QLineEdit(QString::fromStdString(settings.docBaseUrl.value_or(buildconfig::docBaseUrl)), this);
  txt_DokumanAdresi->setToolTip(QStringLiteral("\"Dokümantasyon\" sayfaları bu adresin altında açılır; boş bırakılırsa "
                                               "programın kendi adresi: %1")
                                    .arg(QString::fromUtf8(buildconfig::docBaseUrl)));
  form->addRow(QStringLiteral("Şablon arşivi adresi:"), txt_SablonArsivi);
  form->addRow(QStringLiteral("Dokümantasyon adresi:"), txt_DokumanAdresi);
  lbl_Zamanlama =
      new QLabel(lastTiming.isEmpty() ? QStringLiteral("Henüz çalıştırılmış istek yok.") : lastTiming, this);
  form->addRow(QStringLiteral("Son istek:"), lbl_Zamanlama);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Tamam"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("İptal"));
  // Accepting only ends the dialog; the caller reads settings() and passphrase() afterwards, while
  // the object still lives.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

ConnectionSettings ConnectionDialog::settings() const {
  // Starting from the copy carries over the keys without a field; the shown ones are overwritten
  // below.
  ConnectionSettings result = unshown_;
  result.caFile = txt_CaDosyasi->text().trimmed().toStdString();
  result.clientCertFile = txt_IstemciSertifikasi->text().trimmed().toStdString();
  result.clientKeyFile = txt_IstemciAnahtari->text().trimmed().toStdString();
  // The earlier value goes along because the field alone cannot tell a build address left as shown
  // from one set on purpose.
  result.templateArchiveUrl =
      addressSetting(txt_SablonArsivi, unshown_.templateArchiveUrl, buildconfig::templateArchiveUrl);
  result.docBaseUrl = addressSetting(txt_DokumanAdresi, unshown_.docBaseUrl, buildconfig::docBaseUrl);
  return result;
}
