#pragma once

#include "catalogue/writewords.h"
#include "profiles/profile.h"

#include <QString>
#include <QWidget>

#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class WsTest;

// The profile row above the top block: the chooser, saving the fields as a profile, renaming and
// deleting one, the comparison of one service on two servers, and the marks of the chosen profile
// (a band in its colour, "CANLI" for a live server, the window title).
class ProfileBar : public QWidget {
  Q_OBJECT
public:
  explicit ProfileBar(WsTest *window);
  // Makes the row, puts it above the top block and chooses the profile that the fields hold, if any.
  static ProfileBar *setUp(WsTest *window);

  // Asked before a run: on a live server, a template that changes data or cannot be judged
  // (judgeTemplate over the editor's text) runs only when the user says yes (the default is no).
  // True when the run may go on.
  bool mayRun();

  // The chosen profile; nullptr when none is.
  const Profile *currentProfile() const;
  // Reads the profile file again and chooses `select` (none when empty or absent).
  void reload(const QString &select = QString());

  QFrame *frm_ProfilBandi;
  QComboBox *cmb_Profil;
  QPushButton *btn_ProfilKaydet;
  QPushButton *btn_ProfilAdDegistir;
  QPushButton *btn_ProfilSil;
  QLabel *lbl_Canli;
  QPushButton *btn_IkiSunucu;

public slots:
  void cmb_Profil_activated(int index);
  void btn_ProfilKaydet_clicked();
  void btn_ProfilAdDegistir_clicked();
  void btn_ProfilSil_clicked();
  void btn_IkiSunucu_clicked();

private:
  std::string profilesFile() const;
  // The live profile the fields point at: the chosen one when live, else one whose address names the
  // server of the address field (sameServerAddress); nullptr when none.
  const Profile *liveProfileInUse() const;
  bool askLive(const Profile &profile, const QString &service, const WriteJudgement &judgement);
  void fillFields(const Profile &profile);
  void showMarks(const Profile *profile);
  void choose(int index); // the chooser's entry, without filling the fields
  void sayFileProblem(const std::string &problemTurkish);

  WsTest *window_;
  std::vector<Profile> profiles_; // in the order of the chooser, after its first entry (no profile)
  int shownIndex_ = 0;
};
