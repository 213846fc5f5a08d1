// The profile row: choosing, saving, renaming and deleting server profiles, and the live question.
#include "app/profiles/profilebar.h"

#include "app/connectionform/connectionform.h"
#include "app/feedback/dialogs.h"
#include "app/profiles/profiledialogs.h"
#include "app/windowservices.h"
#include "catalogue/writewords.h"
#include "profiles/profilefile.h"
#include "profiles/profilesecrets.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <iostream>
#include <utility>

namespace {
// Each secret is read, written, moved or removed through this one store, so the handlers below all
// work on the same credentials.
CredentialStore &credentialStore() { return windowCredentialStore(); }

QString qs(const std::string &text) { return QString::fromStdString(text); }
std::string utf8(const QString &text) { return text.toStdString(); }

const QString windowTitleBase = QStringLiteral("OrvWSTester");

// What the window says of a failure: the Turkish text of a profile fault when it has one.
QString failureText(const std::exception &failure) {
  // The cast yields null for other exception types, and a ProfileError without Turkish text falls
  // through as well, so both end with what().
  if (const auto *profileFault = dynamic_cast<const ProfileError *>(&failure);
      profileFault && !profileFault->turkish().empty())
    return qs(profileFault->turkish());
  return qs(failure.what());
}
} // namespace

// Builds the widgets and wires the buttons, but reads no profile file: the chooser stays empty
// until chooseProfileOfFields or reload runs. The form is held by reference and has to outlive the
// row.
ProfileBar::ProfileBar(ConnectionForm &form, ProfileBarWindow window, QWidget *parent)
    : QWidget(parent), form_(form), window_(std::move(window)) {
  setObjectName(QStringLiteral("ProfileBar"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  // The band and the CANLI label start hidden; showMarks alone decides later whether they are
  // seen.
  frm_ProfilBandi = new QFrame(this);
  frm_ProfilBandi->setObjectName(QStringLiteral("frm_ProfilBandi"));
  frm_ProfilBandi->setFixedHeight(6);
  frm_ProfilBandi->hide();
  column->addWidget(frm_ProfilBandi);

  auto *row = new QHBoxLayout;
  column->addLayout(row);
  row->addWidget(new QLabel(QStringLiteral("Profil:"), this));
  cmb_Profil = new QComboBox(this);
  cmb_Profil->setObjectName(QStringLiteral("cmb_Profil"));
  cmb_Profil->setMinimumContentsLength(20);
  // The width follows the 20 characters set above instead of the longest entry, so a long profile
  // name cannot stretch the row.
  cmb_Profil->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  row->addWidget(cmb_Profil);
  lbl_Canli = new QLabel(QStringLiteral("CANLI"), this);
  lbl_Canli->setObjectName(QStringLiteral("lbl_Canli"));
  lbl_Canli->setStyleSheet(
      QStringLiteral("color: white; background-color: #d32f2f; font-weight: bold; padding: 1px 6px;"));
  lbl_Canli->hide();
  row->addWidget(lbl_Canli);
  btn_ProfilKaydet = new QPushButton(QStringLiteral("Profil olarak kaydet"), this);
  btn_ProfilKaydet->setObjectName(QStringLiteral("btn_ProfilKaydet"));
  btn_ProfilAdDegistir = new QPushButton(QStringLiteral("Yeniden adlandır"), this);
  btn_ProfilAdDegistir->setObjectName(QStringLiteral("btn_ProfilAdDegistir"));
  btn_ProfilSil = new QPushButton(QStringLiteral("Sil"), this);
  btn_ProfilSil->setObjectName(QStringLiteral("btn_ProfilSil"));
  btn_IkiSunucu = new QPushButton(QStringLiteral("İki sunucuda karşılaştır"), this);
  btn_IkiSunucu->setObjectName(QStringLiteral("btn_IkiSunucu"));
  row->addWidget(btn_ProfilKaydet);
  row->addWidget(btn_ProfilAdDegistir);
  row->addWidget(btn_ProfilSil);
  row->addStretch(1);
  row->addWidget(btn_IkiSunucu);

  // QComboBox emits activated only when the user picks an entry, not on setCurrentIndex, clear or
  // addItem. That lets reload and choose move the chooser without starting a profile switch;
  // currentIndexChanged would start one each time.
  connect(cmb_Profil, &QComboBox::activated, this, &ProfileBar::cmb_Profil_activated);
  connect(btn_ProfilKaydet, &QPushButton::clicked, this, &ProfileBar::btn_ProfilKaydet_clicked);
  connect(btn_ProfilAdDegistir, &QPushButton::clicked, this, &ProfileBar::btn_ProfilAdDegistir_clicked);
  connect(btn_ProfilSil, &QPushButton::clicked, this, &ProfileBar::btn_ProfilSil_clicked);
  connect(btn_IkiSunucu, &QPushButton::clicked, this, &ProfileBar::btn_IkiSunucu_clicked);
}

// Matches on address, user, firm and period only; language, certificates and secrets play no part.
// The first match in file order wins, and without one the first entry that reload chose stays.
void ProfileBar::chooseProfileOfFields() {
  reload();
  // The settings file holds the values in use: the profile that holds the same is the one in use.
  const ConnectionValues fields = form_.values();
  for (std::size_t i = 0; i < profiles_.size(); ++i) {
    const Profile &p = profiles_[i];
    if (qs(p.address) == fields.address.trimmed() && qs(p.userName) == fields.userName.trimmed() &&
        qs(p.firmCode) == fields.firmCode.trimmed() && qs(p.periodCode) == fields.periodCode.trimmed()) {
      // Entry 0 stands for no profile, so the profile at position i has entry i + 1: a match at i
      // = 2 chooses entry 3.
      choose(static_cast<int>(i) + 1);
      break;
    }
  }
}

std::string ProfileBar::profilesFile() const { return profilesFilePath(QDir::homePath().toStdString()); }

// Turns the shown entry into a profile: entry 0 or one past the list gives nullptr, entry 1 gives
// profiles_[0]. The pointer leads into profiles_, so it dies at the next reload; handlers copy the
// name they need before that.
const Profile *ProfileBar::currentProfile() const {
  return shownIndex_ > 0 && shownIndex_ <= static_cast<int>(profiles_.size()) ? &profiles_[shownIndex_ - 1] : nullptr;
}

// An empty text means there is nothing to report, so callers pass on the result of a read without
// checking it first.
void ProfileBar::sayFileProblem(const std::string &problemTurkish) {
  if (problemTurkish.empty())
    return;
  window_.setStatus(qs(problemTurkish), StatusColour::Red);
  std::cerr << "Profiles: " << problemTurkish << "\n";
}

// Rebuilds profiles_ and the chooser in step, which keeps entry numbers and list positions one
// apart. The connection fields are left alone, so a caller that has just saved them loses nothing.
void ProfileBar::reload(const QString &select) {
  const ProfilesRead read = readProfilesFile(profilesFile());
  if (!read.problem.empty())
    std::cerr << read.problem << "\n";
  sayFileProblem(read.problemTurkish);
  profiles_ = read.profiles;
  cmb_Profil->clear();
  cmb_Profil->addItem(QStringLiteral("(profil yok)"));
  int selected = 0;
  for (const Profile &p : profiles_) {
    // A live profile is shown with a suffix, while the bare name goes along as item data. The
    // comparison with `select` below uses the bare name too, so callers never pass the suffix.
    cmb_Profil->addItem(p.live ? qs(p.name) + QStringLiteral(" (canlı)") : qs(p.name), qs(p.name));
    if (!select.isEmpty() && qs(p.name) == select)
      selected = cmb_Profil->count() - 1;
  }
  choose(selected);
}

// The one place that sets shownIndex_. It has to be set before showMarks, because currentProfile
// reads it.
void ProfileBar::choose(int index) {
  shownIndex_ = index;
  cmb_Profil->setCurrentIndex(index);
  showMarks(currentProfile());
}

// Brings the band, the live label, the window title and two buttons in line with the profile. Null
// resets them all: no band, no label, the plain title, and nothing to rename or delete.
void ProfileBar::showMarks(const Profile *profile) {
  const QString colour = profile ? qs(shownColour(*profile)) : QString();
  frm_ProfilBandi->setVisible(!colour.isEmpty());
  frm_ProfilBandi->setStyleSheet(colour.isEmpty() ? QString() : QStringLiteral("background-color: %1;").arg(colour));
  lbl_Canli->setVisible(profile != nullptr && profile->live);
  window()->setWindowTitle(profile ? windowTitleBase + QStringLiteral(" — ") + qs(profile->name) : windowTitleBase);
  btn_ProfilAdDegistir->setEnabled(profile != nullptr);
  btn_ProfilSil->setEnabled(profile != nullptr);
}

// Loads a profile into the form in a single setValues at the end. It starts from the form's
// present values, so whatever a profile does not carry survives the switch.
void ProfileBar::fillFields(const Profile &profile) {
  ConnectionValues fields = form_.values();
  fields.address = qs(profile.address);
  fields.userName = qs(profile.userName);
  fields.firmCode = qs(profile.firmCode);
  fields.periodCode = qs(profile.periodCode);
  // A profile without a language keeps the one in the form. The settings below are copied as they
  // are, so an empty certificate path replaces the earlier one.
  if (!profile.lang.empty())
    fields.lang = qs(profile.lang);
  fields.settings.caFile = profile.caFile;
  fields.settings.clientCertFile = profile.clientCertFile;
  fields.settings.clientKeyFile = profile.clientKeyFile;
  fields.settings.maxReplyMb = profile.maxReplyMb;
  fields.settings.timeLimitSeconds = profile.timeLimitSeconds;

  // The secrets come from the credential store; one that cannot be read leaves its field empty.
  fields.password.clear();
  fields.apiKey.clear();
  fields.clientKeyPassphrase.clear();
  try {
    // A secret that is not stored gives an empty field and no message; only an exception reaches
    // the handler below. The reads run in order, so if the API key read throws, the password
    // already read is kept and the passphrase stays empty.
    fields.password = qs(readProfileSecret(credentialStore(), profile.name, ProfileSecret::Password).value_or(""));
    fields.apiKey = qs(readProfileSecret(credentialStore(), profile.name, ProfileSecret::ApiKey).value_or(""));
    // The passphrase belongs to the client certificate's key, so the store is not asked for it
    // when the profile names no certificate.
    if (!profile.clientCertFile.empty())
      fields.clientKeyPassphrase =
          qs(readProfileSecret(credentialStore(), profile.name, ProfileSecret::KeyPassphrase).value_or(""));
  } catch (const std::exception &failure) {
    std::cerr << "Profile secrets not read: " << failure.what() << "\n";
    window_.setStatus(QStringLiteral("Profilin parolası alınamadı: sistemin parola deposu yanıt vermiyor ya da "
                                     "hata bildirdi."),
                      StatusColour::Red);
  }
  form_.setValues(fields);
}

// Switches profiles in a fixed order: ask, log out, fill the fields, then move the marks.
// shownIndex_ keeps the old entry until the last step, so each refusal on the way can go back to
// it.
void ProfileBar::cmb_Profil_activated(int index) {
  // Picking the shown entry again does nothing, so edits made in the fields since then are not
  // overwritten.
  if (index == shownIndex_)
    return;
  // Null for the first entry: choosing no profile asks nothing, keeps the session and the fields,
  // and only resets the marks.
  const Profile *next = index > 0 && index <= static_cast<int>(profiles_.size()) ? &profiles_[index - 1] : nullptr;
  bool loggedOut = false;
  if (next != nullptr && window_.loggedIn()) {
    // The session belongs to the server of the fields: it ends before they change.
    if (Dialogs::ask(QStringLiteral("Profil değiştir"),
                     QStringLiteral("Açık oturum kapatılacak ve “%1” profilinin bilgileri yüklenecek. Devam edilsin "
                                    "mi?")
                         .arg(qs(next->name)),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Yes,
                     {{QMessageBox::Yes, QStringLiteral("Evet")}, {QMessageBox::No, QStringLiteral("Hayır")}}) !=
        QMessageBox::Yes) {
      // The chooser has already moved to the new entry when activated arrives, so a refusal has to
      // put it back.
      cmb_Profil->setCurrentIndex(shownIndex_);
      return;
    }
    // logOut returns nothing, so the session is asked for again afterwards to learn whether it
    // really ended.
    window_.logOut();
    if (window_.loggedIn()) { // the logout was cancelled: the session and the fields stay
      cmb_Profil->setCurrentIndex(shownIndex_);
      return;
    }
    loggedOut = true;
  }
  // Said before the fields are filled, so that a secret that cannot be read has the last word.
  if (loggedOut)
    window_.setStatus(QStringLiteral("Oturum kapatıldı. %1 profiline Giriş ile bağlanabilirsiniz.").arg(qs(next->name)),
                      StatusColour::Black);
  if (next != nullptr)
    fillFields(*next);
  choose(index);
}

// Saves in two stages, first the profile file and then the secrets. Every check and question comes
// before the first write, so leaving early changes nothing.
void ProfileBar::btn_ProfilKaydet_clicked() {
  const Profile *current = currentProfile();
  ProfileNameDialog dialog(window(), QStringLiteral("Profil olarak kaydet"), current ? qs(current->name) : QString(),
                           true, current && current->live, current ? qs(current->colour) : QString());
  if (Dialogs::exec(dialog) != QDialog::Accepted)
    return;
  const QString name = dialog.name();
  if (const std::string problem = profileNameProblem(utf8(name)); !problem.empty()) {
    showProfileWarning(QStringLiteral("Profil"),
                       QStringLiteral("Bu ad profil adı olamaz: boş, 64 karakterden uzun ya da denetim "
                                      "karakterli bir ad ile DEFAULT kullanılamaz."));
    return;
  }
  // Overwriting needs a yes only when the name belongs to another profile. With profile A chosen,
  // saving as A goes straight through, while saving as an existing B asks first.
  const bool replacing = findProfile(profiles_, utf8(name)) != nullptr;
  if (replacing && !(current && qs(current->name) == name) &&
      Dialogs::ask(QStringLiteral("Profil"), QStringLiteral("“%1” profili zaten var; üzerine yazılsın mı?").arg(name),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No,
                   {{QMessageBox::Yes, QStringLiteral("Evet")}, {QMessageBox::No, QStringLiteral("Hayır")}}) !=
          QMessageBox::Yes)
    return;

  const ConnectionValues fields = form_.values();
  Profile profile;
  profile.name = utf8(name);
  profile.address = utf8(fields.address.trimmed());
  profile.userName = utf8(fields.userName.trimmed());
  profile.firmCode = utf8(fields.firmCode.trimmed());
  profile.periodCode = utf8(fields.periodCode.trimmed());
  profile.lang = utf8(fields.lang.trimmed());
  profile.caFile = fields.settings.caFile;
  profile.clientCertFile = fields.settings.clientCertFile;
  profile.clientKeyFile = fields.settings.clientKeyFile;
  profile.maxReplyMb = fields.settings.maxReplyMb;
  profile.timeLimitSeconds = fields.settings.timeLimitSeconds;
  profile.live = dialog.live();
  profile.colour = utf8(dialog.colour());
  // The address goes into the profile file as plain text, so one with a password in it is refused
  // here, before anything is written. The warning shows it masked.
  if (addressHoldsPassword(profile.address)) {
    showProfileWarning(QStringLiteral("Profil"),
                       QStringLiteral("Adreste parola var: %1\n\nProfil dosyasında parola tutulmaz. Adresi "
                                      "parolasız yazınız; giriş parolası Şifre alanından sistemin parola "
                                      "deposuna kaydedilir.")
                           .arg(qs(addressWithPasswordMasked(profile.address))));
    return;
  }
  try {
    const ProfilesRead read = changeProfilesFile(profilesFile(), [&](std::vector<Profile> &profiles) {
      // The name is looked up again in the list handed over here instead of reusing a position
      // from profiles_. An existing record is replaced whole and keeps its place; a new one goes
      // to the end, and so becomes the last entry of the chooser.
      if (Profile *existing = findProfile(profiles, profile.name))
        *existing = profile;
      else
        profiles.push_back(profile);
    });
    sayFileProblem(read.problemTurkish);
  } catch (const std::exception &failure) {
    std::cerr << "Profile not saved: " << failure.what() << "\n";
    showProfileWarning(QStringLiteral("Profil"), QStringLiteral("Profil kaydedilemedi: %1").arg(failureText(failure)));
    return;
  }
  // Comes before the secrets are stored, so the row already shows the saved profile if the
  // credential store then fails. From here on `current` must not be used: reload has replaced the
  // list it pointed into.
  reload(name);
  try {
    CredentialStore &store = credentialStore();
    // The secrets are written as they stand in the form, without the trimming that the other
    // fields get, since a space may be part of a password.
    writeProfileSecret(store, profile.name, ProfileSecret::Password, utf8(fields.password));
    writeProfileSecret(store, profile.name, ProfileSecret::ApiKey, utf8(fields.apiKey));
    writeProfileSecret(store, profile.name, ProfileSecret::KeyPassphrase, utf8(fields.clientKeyPassphrase));
  } catch (const std::exception &failure) {
    std::cerr << "Profile password not stored: " << failure.what() << "\n";
    window_.setStatus(QStringLiteral("Profil kaydedildi; parolası saklanamadı: sistemin parola deposu yanıt vermiyor "
                                     "ya da hata bildirdi."),
                      StatusColour::Red);
    // Leaves without the confirmation, so the red line stays the last word; the profile itself
    // remains saved.
    return;
  }
  window_.confirm(QStringLiteral("Profil kaydedildi!"));
}

// Renames in the file first and moves the secrets only once that has succeeded, so a failed rename
// leaves them under the name that the file still holds.
void ProfileBar::btn_ProfilAdDegistir_clicked() {
  const Profile *current = currentProfile();
  if (current == nullptr)
    return;
  // A copy, because the name is still needed after the file change, when it tells where the
  // secrets are.
  const std::string oldName = current->name;
  ProfileNameDialog dialog(window(), QStringLiteral("Profili yeniden adlandır"), qs(oldName), false);
  if (Dialogs::exec(dialog) != QDialog::Accepted || utf8(dialog.name()) == oldName)
    return;
  const std::string newName = utf8(dialog.name());
  try {
    // Thrown instead of shown directly, so that a bad name, a taken name and a failed write all
    // end in the one warning below.
    if (const std::string problem = profileNameProblem(newName); !problem.empty())
      throw ProfileError("Bu ad profil adı olamaz: boş, 64 karakterden uzun ya da denetim karakterli bir ad ile "
                         "DEFAULT kullanılamaz.");
    changeProfilesFile(profilesFile(), [&](std::vector<Profile> &profiles) {
      // Checked inside the change, against the list about to be written, and before any record in
      // it is touched. Two profiles under one name would also share their stored secrets, which
      // are kept by profile name.
      if (findProfile(profiles, newName) != nullptr)
        throw ProfileError("“" + newName + "” adında bir profil zaten var.");
      if (Profile *found = findProfile(profiles, oldName))
        found->name = newName;
    });
  } catch (const std::exception &failure) {
    showProfileWarning(QStringLiteral("Profil"),
                       QStringLiteral("Profil yeniden adlandırılamadı: %1").arg(failureText(failure)));
    return;
  }
  // Problems come back as text, empty when all went well. They do not undo the rename; the user is
  // asked to save the profile again, which stores the secrets from the fields under the new name.
  if (const std::string problems = moveProfileSecrets(credentialStore(), oldName, newName); !problems.empty()) {
    std::cerr << problems << "\n";
    window_.setStatus(QStringLiteral("Profil yeniden adlandırıldı; parolası taşınamadı, yeniden kaydediniz."),
                      StatusColour::Red);
  }
  reload(qs(newName));
}

// Removes the profile from the file first and its secrets second: if the file cannot be changed,
// the profile that stays keeps its password.
void ProfileBar::btn_ProfilSil_clicked() {
  const Profile *current = currentProfile();
  if (current == nullptr)
    return;
  const std::string name = current->name;
  if (Dialogs::ask(
          QStringLiteral("Profil sil"),
          QStringLiteral("“%1” profili ve saklanan parolası silinecektir, devam etmek ister misiniz?").arg(qs(name)),
          QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No,
          {{QMessageBox::Yes, QStringLiteral("Evet")}, {QMessageBox::No, QStringLiteral("Hayır")}}) != QMessageBox::Yes)
    return;
  try {
    changeProfilesFile(profilesFile(), [&](std::vector<Profile> &profiles) {
      // Matches by name, not by the chooser's position, so a list in another order still loses the
      // right profile. A name that is no longer there removes nothing.
      std::erase_if(profiles, [&](const Profile &p) { return p.name == name; });
    });
  } catch (const std::exception &failure) {
    showProfileWarning(QStringLiteral("Profil"), QStringLiteral("Profil silinemedi: %1").arg(failureText(failure)));
    return;
  }
  // The empty new name gives the secrets no place to go: this is the removal that the question
  // announced.
  if (const std::string problems = moveProfileSecrets(credentialStore(), name, ""); !problems.empty())
    std::cerr << problems << "\n";
  // Without a name to select, the row falls back to no profile. The fields keep the deleted
  // profile's values.
  reload();
}

// The chosen profile is not enough on its own: the address field may have been edited since, or no
// profile chosen at all. The field is therefore compared with all the profiles unless the chosen
// one is already live.
const Profile *ProfileBar::liveProfileInUse() const {
  if (const Profile *current = currentProfile(); current && current->live)
    return current;
  return liveProfileAt(profiles_, utf8(form_.values().address));
}

// Names the reason in one of three sentences: the template cannot be judged, it calls another
// service that changes data, or it is itself such a service. Unknown is tested first because it
// has a reason to show instead of a word.
bool ProfileBar::askLive(const Profile &profile, const QString &service, const WriteJudgement &judgement) {
  QString what;
  if (judgement.kind == WriteJudgement::Kind::Unknown)
    what = QStringLiteral("%1 şablonunun veri değiştirip değiştirmediği anlaşılamıyor: %2.")
               .arg(service, qs(judgement.whyTurkish));
  else if (!judgement.service.empty())
    what = QStringLiteral("%1 şablonu veri değiştiren %2 servisini çağırır (“%3”).")
               .arg(service, qs(judgement.service), qs(judgement.word));
  else
    what = QStringLiteral("%1 servisi veri değiştirir (“%2”).").arg(service, qs(judgement.word));
  // The three values go into one arg call, which replaces all the markers at once; with chained
  // calls, a profile name containing %2 would be taken for a marker. Any answer but yes counts as
  // no.
  return Dialogs::ask(QStringLiteral("Canlı sunucu"),
                      QStringLiteral("“%1” canlı bir sunucudur (%2).\n\n%3 Yine de bu sunucuda çalıştırılsın mı?")
                          .arg(qs(profile.name), qs(profile.address), what),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No,
                      {{QMessageBox::Yes, QStringLiteral("Evet")}, {QMessageBox::No, QStringLiteral("Hayır")}}) ==
         QMessageBox::Yes;
}

// The tests run from cheap to costly, and the user is asked only when a live server meets a
// template not judged as reading. With no live profile in play the text is not even judged.
bool ProfileBar::mayRun() {
  const std::optional<ChosenTemplate> chosen = window_.chosenTemplate();
  if (!chosen)
    return true; // the run itself says that no service is chosen
  const Profile *live = liveProfileInUse();
  if (live == nullptr)
    return true;
  // What is sent is the editor's text, edits included.
  const WriteJudgement judgement = judgeTemplate(utf8(chosen->service), utf8(window_.requestText()));
  return judgement.kind == WriteJudgement::Kind::Reading || askLive(*live, chosen->service, judgement);
}
