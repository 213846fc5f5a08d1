// "İki sunucuda karşılaştır": the current template on the current server and on a second profile's,
// both at once, and the difference of the two replies in the history page's difference view.
#include "app/connectionform/connectionform.h"
#include "app/feedback/busywait.h"
#include "app/feedback/dialogs.h"
#include "app/history/historypage.h"
#include "app/profiles/profilebar.h"
#include "app/profiles/profiledialogs.h"
#include "app/windowservices.h"
#include "catalogue/writewords.h"
#include "profiles/profilesecrets.h"
#include "profiles/serverrun.h"

#include <QStringList>

#include <exception>
#include <iostream>

namespace {
CredentialStore &credentialStore() { return windowCredentialStore(); }

QString qs(const std::string &text) { return QString::fromStdString(text); }
std::string utf8(const QString &text) { return text.toStdString(); }

// "NAME (address)", or the address alone for fields that no profile holds.
QString sideTitle(const ServerSide &side) {
  return side.profile.empty() ? qs(side.address) : QStringLiteral("%1 (%2)").arg(qs(side.profile), qs(side.address));
}
} // namespace

// Fills one ServerSide from the form and one from the chosen profile, asks before a live server
// may be written to, then runs both together and compares the reply bytes. Each return above the
// call of runWhileWaiting() comes before the template is run on either server.
void ProfileBar::btn_IkiSunucu_clicked() {
  const std::optional<ChosenTemplate> chosen = window_.chosenTemplate();
  if (!chosen || chosen->relativePath.isEmpty()) {
    showProfileWarning(QStringLiteral("Seçim Yapınız"), QStringLiteral("Lütfen servis seçimi yapınız"));
    return;
  }
  // Null when no profile is in use: then every profile is offered as the second server, and the
  // typed address stands in for the name.
  const Profile *current = currentProfile();
  QStringList others;
  for (const Profile &p : profiles_)
    if (current == nullptr || p.name != current->name)
      others << qs(p.name);
  if (others.isEmpty()) {
    showProfileWarning(QStringLiteral("İki sunucuda karşılaştır"),
                       QStringLiteral("Karşılaştırmak için ikinci bir sunucuyu profil olarak kaydediniz."));
    return;
  }
  // The first side is filled further down from this copy, taken before the dialog opens.
  const ConnectionValues fields = form_.values();
  ProfileChoiceDialog dialog(window(), current ? qs(current->name) : fields.address, others);
  if (Dialogs::exec(dialog) != QDialog::Accepted)
    return;
  // The dialog gives back a name, not a profile, so the entry is looked up again. If none has that
  // name, the command ends without a message.
  const Profile *second = findProfile(profiles_, utf8(dialog.chosen()));
  if (second == nullptr)
    return;
  const Profile secondProfile = *second; // profiles_ may be read again before the end

  const QString service = chosen->service;
  const Profile *firstLive = liveProfileInUse();
  // The second profile's own live mark comes first. Without it the profiles are searched by
  // address, so that a live server saved under two names but marked under one is still asked
  // about.
  const Profile *secondLive = secondProfile.live ? &secondProfile : liveProfileAt(profiles_, secondProfile.address);
  if (firstLive != nullptr || secondLive != nullptr) {
    // The template is judged when at least one side is live, and a template that only reads runs
    // without a question.
    const WriteJudgement judgement = judgeTemplate(utf8(service), utf8(window_.requestText()));
    if (judgement.kind != WriteJudgement::Kind::Reading) {
      if (firstLive != nullptr && !askLive(*firstLive, service, judgement))
        return;
      // When both lookups give the same entry the pointers are equal, and the user is not asked
      // twice about it. A refusal of either question stops the run on both servers, since one
      // reply alone cannot be compared.
      if (secondLive != nullptr && secondLive != firstLive && !askLive(*secondLive, service, judgement))
        return;
    }
  }

  ServerSide first;
  first.profile = current ? current->name : std::string();
  first.address = utf8(fields.address);
  first.user = utf8(fields.userName);
  first.password = utf8(fields.password);
  first.lang = utf8(fields.lang);
  first.apiKey = utf8(fields.apiKey);
  first.firm = utf8(fields.firmCode);
  first.period = utf8(fields.periodCode);
  first.transport = form_.transportOptions(first.address);

  ServerSide other;
  other.profile = secondProfile.name;
  other.address = secondProfile.address;
  other.user = secondProfile.userName;
  // A profile without a language takes that of the form, so that both servers are asked in the
  // same one.
  other.lang = secondProfile.lang.empty() ? first.lang : secondProfile.lang;
  other.firm = secondProfile.firmCode;
  other.period = secondProfile.periodCode;
  // The second side's certificates and limits come from its profile, not from the form, whose
  // settings belong to the first server.
  ConnectionSettings connection;
  connection.caFile = secondProfile.caFile;
  connection.clientCertFile = secondProfile.clientCertFile;
  connection.clientKeyFile = secondProfile.clientKeyFile;
  connection.maxReplyMb = secondProfile.maxReplyMb;
  connection.timeLimitSeconds = secondProfile.timeLimitSeconds;
  std::optional<std::string> password;
  std::string passphrase;
  try {
    // The password stays optional so that the check below can tell a missing one from an empty
    // one. A missing API key or passphrase simply becomes empty.
    password = readProfileSecret(credentialStore(), secondProfile.name, ProfileSecret::Password);
    other.apiKey = readProfileSecret(credentialStore(), secondProfile.name, ProfileSecret::ApiKey).value_or("");
    if (!secondProfile.clientCertFile.empty())
      passphrase = readProfileSecret(credentialStore(), secondProfile.name, ProfileSecret::KeyPassphrase).value_or("");
  } catch (const std::exception &failure) {
    std::cerr << "Profile secrets not read: " << failure.what() << "\n";
  }
  // Reached with no value both when none is stored and when reading it threw. An optional holding
  // an empty string passes.
  if (!password) {
    showProfileWarning(QStringLiteral("İki sunucuda karşılaştır"),
                       QStringLiteral("“%1” profilinin saklanan parolası yok ya da alınamadı. Profili seçip "
                                      "parolasını yazın ve yeniden kaydedin.")
                           .arg(qs(secondProfile.name)));
    return;
  }
  other.password = *password;
  other.transport = windowTransportOptions(other.address, connection, passphrase);

  const std::string templateText = utf8(window_.requestText());
  const std::string relativePath = utf8(chosen->relativePath);
  std::pair<ServerRun, ServerRun> runs;
  try {
    // A copy, so that the text set here does not stay in the window's own wait display.
    WaitDisplay wait = window_.wait;
    wait.text = QStringLiteral("İKİ SUNUCUDA ÇALIŞTIRILIYOR...");
    runs = runWhileWaiting(wait, [&](const std::atomic<bool> &cancel) {
      // The sides are copied because the stop flag belongs to this wait: first and other, used
      // again below for the titles, keep no pointer to it. Both copies share the one flag, so a
      // single cancel reaches both runs.
      ServerSide a = first, b = other;
      a.transport.cancel = &cancel;
      b.transport.cancel = &cancel;
      return runOnTwoServers(a, b, templateText, utf8(service), relativePath);
    });
  } catch (const std::exception &failure) {
    window_.setStatus(QStringLiteral("Karşılaştırma yapılamadı: %1").arg(qs(failure.what())), StatusColour::Red);
    return;
  }
  // Recorded before the failures are looked at, so that a run with facts enters the history even
  // when the other side failed. Facts without a service name are skipped.
  for (const ServerRun *run : {&runs.first, &runs.second})
    if (!run->facts.service.empty() && window_.history != nullptr)
      window_.history->recordRun(run->facts);

  QStringList failures;
  // Both sides are looked at before returning, so that one status line can name two failures.
  for (const auto &[run, side] : {std::pair(&runs.first, &first), std::pair(&runs.second, &other)})
    if (!run->replied) {
      failures << QStringLiteral("%1: %2").arg(sideTitle(*side), qs(run->failureText));
      std::cerr << "Comparison run failed on " << side->address << ": " << run->failure << "\n";
    }
  if (!failures.isEmpty()) {
    window_.setStatus(QStringLiteral("Karşılaştırma yapılamadı. ") + failures.join(QStringLiteral("; ")),
                      StatusColour::Red);
    return;
  }
  if (window_.history == nullptr)
    return;
  const int differences = window_.history->showComparison(sideTitle(first), runs.first.facts.replyBytes,
                                                          sideTitle(other), runs.second.facts.replyBytes);
  window_.showHistory();
  // Zero means equal replies and a positive number counts the differences. A negative result
  // matches neither branch and leaves the status line as it was.
  if (differences == 0)
    window_.setStatus(QStringLiteral("%1: iki sunucunun cevapları aynı.").arg(service), StatusColour::Green);
  else if (differences > 0)
    window_.setStatus(QStringLiteral("%1: iki sunucunun cevapları farklı (%2 fark).").arg(service).arg(differences),
                      StatusColour::Red);
}
