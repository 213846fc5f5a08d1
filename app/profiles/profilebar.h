#pragma once

#include "app/feedback/busywait.h"
#include "app/feedback/statuscolour.h"
#include "catalogue/writewords.h"
#include "profiles/profile.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ConnectionForm;
class HistoryPage;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

// The template chosen in the catalogue.
struct ChosenTemplate {
  QString service;      // its leaf's text ("….json")
  QString relativePath; // its file in the template folder; empty when the catalogue has none for it
};

// What the profile row asks of the window. The connection fields it reads and writes through the
// ConnectionForm, and its questions and warnings go through the dialog seam (app/feedback/dialogs.h).
struct ProfileBarWindow {
  // The status line, and the short confirmation that goes by itself.
  std::function<void(const QString &text, StatusColour colour)> setStatus;
  std::function<void(const QString &text)> confirm;
  // The status line and the cancel button of a wait; the text is set for each wait.
  WaitDisplay wait;
  // Whether a session is open on the server of the fields; logOut ends it, or leaves it open when
  // the user cancelled the logout's wait. It leaves the status line and the reply pane to the row.
  std::function<bool()> loggedIn;
  std::function<void()> logOut;
  // The template chosen in the catalogue (none when no template is), and the editor's text as it
  // would be sent.
  std::function<std::optional<ChosenTemplate>()> chosenTemplate;
  std::function<QString()> requestText;
  // The history page, which records the comparison's runs and shows their difference (null without
  // one), and bringing it to the front.
  HistoryPage *history = nullptr;
  std::function<void()> showHistory;
};

// The profile row above the top block: the chooser, saving the fields as a profile, renaming and
// deleting one, the comparison of one service on two servers, and the marks of the chosen profile
// (a band in its colour, "CANLI" for a live server, the window title).
class ProfileBar : public QWidget {
  Q_OBJECT
public:
  ProfileBar(ConnectionForm &form, ProfileBarWindow window, QWidget *parent);
  // Reads the profile file and chooses the profile that the fields hold, if any.
  void chooseProfileOfFields();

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

  ConnectionForm &form_;
  ProfileBarWindow window_;
  std::vector<Profile> profiles_; // in the order of the chooser, after its first entry (no profile)
  int shownIndex_ = 0;
};
