#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;

// The colours a profile can be marked with, as the lists of the window offer them: caption and
// "#rrggbb" ("" for none).
const QList<QPair<QString, QString>> &profileColourChoices();

// A warning of the profile row with its one button, through the dialog seam.
void showProfileWarning(const QString &title, const QString &text);

// "Profil olarak kaydet" and "Yeniden adlandır": a name, and for saving whether the server is live and
// its colour.
class ProfileNameDialog : public QDialog {
  Q_OBJECT
public:
  ProfileNameDialog(QWidget *parent, const QString &title, const QString &name, bool withMarks, bool live = false,
                    const QString &colour = QString());
  QString name() const;
  bool live() const;
  QString colour() const; // "#rrggbb" or empty

  QLineEdit *txt_ProfilAdi;
  QCheckBox *chk_Canli = nullptr;
  QComboBox *cmb_Renk = nullptr;
};

// "İki sunucuda karşılaştır": the second server.
class ProfileChoiceDialog : public QDialog {
  Q_OBJECT
public:
  ProfileChoiceDialog(QWidget *parent, const QString &firstName, const QStringList &names);
  QString chosen() const;

  QComboBox *cmb_IkinciProfil;
};
