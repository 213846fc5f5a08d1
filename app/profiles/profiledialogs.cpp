/*
 * Builds the small dialogs of the profile row: one that asks for a name, with an optional live
 * mark and colour, and one that picks the second server of a comparison. Each constructor lays out
 * its fields and ends with the shared button row, which closes the dialog as accepted or rejected.
 * The caller runs the dialog and then reads the answer through the getters, which look straight at
 * the widgets, so the dialog must still exist at that point.
 */
#include "app/profiles/profiledialogs.h"

#include "app/feedback/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

const QList<QPair<QString, QString>> &profileColourChoices() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const QList<QPair<QString, QString>> choices = {
      {QStringLiteral("Yok"), QString()},
      {QStringLiteral("Kırmızı"), QStringLiteral("#d32f2f")},
      {QStringLiteral("Turuncu"), QStringLiteral("#ef6c00")},
      {QStringLiteral("Sarı"), QStringLiteral("#f9a825")},
      {QStringLiteral("Yeşil"), QStringLiteral("#2e7d32")},
      {QStringLiteral("Mavi"), QStringLiteral("#1565c0")},
      {QStringLiteral("Mor"), QStringLiteral("#6a1b9a")},
      {QStringLiteral("Gri"), QStringLiteral("#616161")},
  };
  return choices;
}

void showProfileWarning(const QString &title, const QString &text) {
  Dialogs::ask(title, text, QMessageBox::Ok, QMessageBox::Ok);
}

namespace {
// The box is a child of the dialog, which deletes it. The buttons get their Turkish captions here,
// whatever language Qt itself uses.
QDialogButtonBox *okCancel(QDialog *dialog) {
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Tamam"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("İptal"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}
} // namespace

ProfileNameDialog::ProfileNameDialog(QWidget *parent, const QString &title, const QString &name, bool withMarks,
                                     bool live, const QString &colour)
    : QDialog(parent) {
  setWindowTitle(title);
  auto *form = new QFormLayout(this);
  txt_ProfilAdi = new QLineEdit(name, this);
  txt_ProfilAdi->setObjectName(QStringLiteral("txt_ProfilAdi"));
  txt_ProfilAdi->setMaxLength(64);
  form->addRow(QStringLiteral("Profil adı:"), txt_ProfilAdi);
  // Without marks both pointers stay null, which live() and colour() check before use.
  if (withMarks) {
    chk_Canli = new QCheckBox(QStringLiteral("Canlı sunucu (veri değiştiren servisler önce sorulur)"), this);
    chk_Canli->setObjectName(QStringLiteral("chk_Canli"));
    chk_Canli->setChecked(live);
    form->addRow(QString(), chk_Canli);
    cmb_Renk = new QComboBox(this);
    cmb_Renk->setObjectName(QStringLiteral("cmb_Renk"));
    for (const auto &[caption, hex] : profileColourChoices())
      cmb_Renk->addItem(caption, hex);
    // The search goes by the stored hex value, not the caption: "#1565c0" is found at index 5. An
    // unlisted "#123456" is appended at index 8, which is count() - 1, and an empty colour ends on
    // the first entry.
    const int index = cmb_Renk->findData(colour);
    if (index >= 0) {
      cmb_Renk->setCurrentIndex(index);
    } else if (!colour.isEmpty()) { // a colour set from the command line keeps its place in the list
      cmb_Renk->addItem(colour, colour);
      cmb_Renk->setCurrentIndex(cmb_Renk->count() - 1);
    }
    form->addRow(QStringLiteral("Renk:"), cmb_Renk);
  }
  form->addRow(okCancel(this));
}

// A field holding only spaces gives an empty name; the dialog itself does not refuse it.
QString ProfileNameDialog::name() const { return txt_ProfilAdi->text().trimmed(); }
bool ProfileNameDialog::live() const { return chk_Canli != nullptr && chk_Canli->isChecked(); }
QString ProfileNameDialog::colour() const {
  return cmb_Renk != nullptr ? cmb_Renk->currentData().toString() : QString();
}

ProfileChoiceDialog::ProfileChoiceDialog(QWidget *parent, const QString &firstName, const QStringList &names)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("İki sunucuda karşılaştır"));
  auto *form = new QFormLayout(this);
  form->addRow(
      new QLabel(QStringLiteral("Geçerli şablon “%1” ve ikinci sunucuda çalıştırılacak.").arg(firstName), this));
  cmb_IkinciProfil = new QComboBox(this);
  cmb_IkinciProfil->setObjectName(QStringLiteral("cmb_IkinciProfil"));
  cmb_IkinciProfil->addItems(names);
  form->addRow(QStringLiteral("İkinci sunucu:"), cmb_IkinciProfil);
  form->addRow(okCancel(this));
}

// The text is the profile's name as passed in, so the caller can look the profile up by it. With
// an empty list it would be empty.
QString ProfileChoiceDialog::chosen() const { return cmb_IkinciProfil->currentText(); }
