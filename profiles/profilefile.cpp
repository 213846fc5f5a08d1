#include "profiles/profilefile.h"

#include "common/asciitext.h"
#include "common/timestamp.h"
#include "common/utf8path.h"
#include "common/utf8sequence.h"
#include "profiles/filelock.h"
#include "profiles/keptlines.h"
#include "profiles/profilefilesafety.h"
#include "settings/settingsfile.h"
#include "settings/storedsettings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

std::optional<int> wholeNumber(std::string_view text) {
  if (text.empty() || text.size() > 9)
    return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "canli": only a plain no is not live.
bool liveValue(const std::string &value) {
  const std::string lower = asciiLower(trimmed(value));
  return !(lower.empty() || lower == "hayir" || lower == "hayır" || lower == "no" || lower == "0" || lower == "false");
}

SettingsEntries entriesOf(const Profile &p) {
  SettingsEntries entries = {
      {"wsadres", p.address},
      {"kullaniciadi", p.userName},
      {"firmakodu", p.firmCode},
      {"donemkodu", p.periodCode},
      {"lang", p.lang},
      {"sertifikayetkilisi", p.caFile},
      {"istemcisertifikasi", p.clientCertFile},
      {"istemcianahtari", p.clientKeyFile},
      {"cevapsiniri", std::to_string(p.maxReplyMb)},
      {"renk", p.colour},
      {"canli", p.live ? "evet" : "hayır"},
  };
  if (p.timeLimitSeconds)
    entries.emplace_back("zamansiniri", std::to_string(*p.timeLimitSeconds));
  return entries;
}

// Every key a profile section may hold (those of a profile with each optional one set); the lines of
// those that a profile no longer has are dropped.
std::vector<std::string> profileKeys() {
  Profile every;
  every.timeLimitSeconds = 0;
  std::vector<std::string> keys;
  for (const auto &entry : entriesOf(every))
    keys.push_back(entry.first);
  return keys;
}

SettingsEntries storedEntries(const Profile &p) {
  SettingsEntries entries = entriesOf(p);
  for (auto &[key, value] : entries)
    value = escapePercent(value);
  return entries;
}

const char *const kHeader = "# OrvWSTester sunucu profilleri. Parolalar ve API anahtarları burada değil, sistemin\n"
                            "# parola deposunda durur.\n\n";

} // namespace

std::string profilesFilePath(const std::string &homeDir) {
  return utf8FromPath(pathFromUtf8(homeDir) / ".orvwstester-profiles.conf");
}

std::optional<std::vector<Profile>> profilesFromText(std::string_view text) {
  const auto doc = SettingsDocument::parse(text);
  if (!doc)
    return std::nullopt;
  std::vector<Profile> profiles;
  for (const std::string &name : doc->sections()) {
    if (!profileNameProblem(name).empty())
      return std::nullopt;
    Profile p;
    p.name = name;
    auto take = [&](const char *key, std::string &field) {
      if (const auto value = doc->value(name, key))
        field = *value;
    };
    take("wsadres", p.address);
    take("kullaniciadi", p.userName);
    take("firmakodu", p.firmCode);
    take("donemkodu", p.periodCode);
    take("lang", p.lang);
    take("sertifikayetkilisi", p.caFile);
    take("istemcisertifikasi", p.clientCertFile);
    take("istemcianahtari", p.clientKeyFile);
    if (const auto value = doc->value(name, "cevapsiniri"))
      if (const auto mb = wholeNumber(*value); mb && *mb > 0)
        p.maxReplyMb = *mb;
    if (const auto value = doc->value(name, "zamansiniri"))
      p.timeLimitSeconds = wholeNumber(*value);
    if (const auto value = doc->value(name, "renk"))
      p.colour = normalisedColour(*value).value_or(std::string());
    if (doc->hasKey(name, "canli")) {
      const auto value = doc->value(name, "canli");
      p.live = !value || liveValue(*value);
    }
    profiles.push_back(std::move(p));
  }
  return profiles;
}

namespace {
void checkWritable(const std::vector<Profile> &profiles) {
  std::set<std::string> names;
  for (const Profile &p : profiles) {
    if (const std::string problem = profileNameProblem(p.name); !problem.empty())
      throw ProfileError(problem + ": \"" + p.name + "\"");
    if (!names.insert(p.name).second)
      throw ProfileError("two profiles are named \"" + p.name + "\"");
    if (!p.colour.empty() && normalisedColour(p.colour) != p.colour)
      throw ProfileError("the colour of profile \"" + p.name + "\" is not #rrggbb: " + p.colour);
  }
}

// Whatever the reader would take differently (blanks around a value) is refused rather than changed
// on the way: the reason, empty when the text reads back as the profiles.
std::string readBackProblem(const std::string &text, const std::vector<Profile> &profiles) {
  const auto back = profilesFromText(text);
  if (!back || back->size() != profiles.size())
    return "the profiles cannot be written so that they read back the same";
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const SettingsEntries want = entriesOf(profiles[i]), got = entriesOf((*back)[i]);
    if ((*back)[i].name != profiles[i].name)
      return "the profiles cannot be written so that they read back the same";
    for (std::size_t k = 0; k < want.size(); ++k)
      if (k >= got.size() || want[k] != got[k])
        return "the value of " + want[k].first + " in profile \"" + profiles[i].name +
               "\" cannot be stored as it is (blanks around it)";
  }
  return {};
}

std::string freshText(const std::vector<Profile> &profiles) {
  std::string text = kHeader;
  for (const Profile &p : profiles)
    text += writeSettingsSection(p.name, storedEntries(p));
  return text;
}
} // namespace

std::string profilesFileText(const std::vector<Profile> &profiles) {
  checkWritable(profiles);
  std::string text = freshText(profiles);
  if (const std::string problem = readBackProblem(text, profiles); !problem.empty())
    throw ProfileError(problem);
  return text;
}

std::string profilesFileText(const std::vector<Profile> &profiles, std::string_view previousText) {
  checkWritable(profiles);
  std::vector<SectionToWrite> sections;
  for (const Profile &p : profiles)
    sections.push_back({p.name, storedEntries(p)});
  std::string text = textKeepingHandLines(previousText, sections, profileKeys(), kHeader);
  // Lines kept from the previous text never change what the profiles read as; should they ever, the
  // profiles win over the lines.
  if (readBackProblem(text, profiles).empty())
    return text;
  return profilesFileText(profiles);
}

namespace {
struct FileRead {
  ProfilesRead read;
  std::string text;     // the text of a file read as profiles
  bool damaged = false; // not read as profiles, and not set aside (setAside false)
};

ProfilesRead unsafe(const FileSafetyProblem &problem) {
  ProfilesRead read;
  read.usable = false;
  read.problem = problem.problem;
  read.problemTurkish = problem.problemTurkish;
  return read;
}

// setAside: a damaged file is renamed; without it, it is only reported as damaged.
FileRead readFile(const std::string &path, bool setAside) {
  FileRead result;
  ProfilesRead &read = result.read;
  const fs::path file = pathFromUtf8(path);
  std::error_code ec;
  const auto status = fs::status(file, ec);
  if (!fs::exists(status))
    return result;
  if (const auto problem = profileFileSafetyProblem(path)) {
    read = unsafe(*problem);
    return result;
  }
  std::string bytes;
  bool readable = fs::is_regular_file(status);
  if (readable) {
    std::ifstream in(file, std::ios::binary);
    readable = static_cast<bool>(in);
    if (readable) {
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      readable = !in.bad();
    }
  }
  if (!readable) {
    const int error = errno;
    read.usable = false;
    read.problem = "The profile file " + path + " cannot be read (" + std::strerror(error) +
                   "); it is left as it is and no profile can be saved until it can be read";
    read.problemTurkish =
        "Profil dosyası okunamadı: " + path + ". Dosyaya dokunulmadı; okunabilir olana dek profil kaydedilemez.";
    return result;
  }
  std::string text = settingsTextFromBytes(bytes);
  std::optional<std::vector<Profile>> profiles;
  if (isWellFormedUtf8(text))
    profiles = profilesFromText(text);
  if (profiles) {
    read.profiles = std::move(*profiles);
    result.text = std::move(text);
    return result;
  }
  if (!setAside) {
    result.damaged = true;
    return result;
  }
  // Kept under another name, so that the user can mend it by hand and nothing of it is lost.
  fs::path aside = file;
  aside += ".damaged-" + formatTime(std::time(nullptr), "%Y%m%d-%H%M%S", true);
  for (int n = 2; fs::exists(aside, ec) && n < 100; ++n) {
    aside = file;
    aside += ".damaged-" + formatTime(std::time(nullptr), "%Y%m%d-%H%M%S", true) + "-" + std::to_string(n);
  }
  fs::rename(file, aside, ec);
  if (ec) {
    read.usable = false;
    read.problem = "The profile file " + path + " is damaged and could not be set aside (" + ec.message() +
                   "); it is left as it is and no profile can be saved until it is mended or moved";
    read.problemTurkish = "Profil dosyası bozuk ve kenara alınamadı: " + path +
                          ". Dosyaya dokunulmadı; düzeltilene ya da taşınana dek profil kaydedilemez.";
    return result;
  }
  read.setAsideFile = utf8FromPath(aside);
  read.problem = "The profile file " + path + " could not be read as profiles; it was set aside as " +
                 *read.setAsideFile + " and a new one is started";
  read.problemTurkish =
      "Profil dosyası okunamadı; " + *read.setAsideFile + " olarak kenara alındı, yeni bir profil dosyası başlatıldı.";
  return result;
}

// The lock of the file, or a ProfileError that says why it is not had.
std::unique_ptr<FileLock> lockOf(const std::string &path) {
  try {
    return std::make_unique<FileLock>(path);
  } catch (const FileLockError &failure) {
    if (failure.busy)
      throw ProfileError("The profile file " + path + " is being changed by another program (it holds " +
                             FileLock::lockFilePath(path) + "); nothing was changed, try again",
                         "Profil dosyasını başka bir program değiştiriyor (" + FileLock::lockFilePath(path) +
                             " kilidi onda). Hiçbir şey değiştirilmedi; yeniden deneyiniz.");
    throw ProfileError(std::string("The profile file cannot be locked: ") + failure.what(),
                       "Profil dosyası kilitlenemedi: " + FileLock::lockFilePath(path) +
                           ". Hiçbir şey değiştirilmedi.");
  }
}

void throwUnusable(const ProfilesRead &read) { throw ProfileError(read.problem, read.problemTurkish); }

// A password in an address is refused for a profile new to the file; one the file held already
// (written by hand or by an older build) stays as it was, so that the other profiles can still be
// saved.
void refuseNewPasswords(const std::vector<Profile> &before, const std::vector<Profile> &after) {
  for (const Profile &p : after) {
    if (!addressHoldsPassword(p.address))
      continue;
    const bool held =
        std::any_of(before.begin(), before.end(), [&](const Profile &b) { return b.address == p.address; });
    if (!held)
      throw ProfileError("the address of profile \"" + p.name + "\" holds a password (" +
                             addressWithPasswordMasked(p.address) +
                             "); the profile file keeps no secret: give the address without it",
                         "“" + p.name + "” profilinin adresinde parola var (" + addressWithPasswordMasked(p.address) +
                             "). Profil dosyasında parola tutulmaz; adresi parolasız yazınız.");
  }
}
} // namespace

ProfilesRead readProfilesFile(const std::string &path) {
  FileRead result = readFile(path, false);
  if (!result.damaged)
    return result.read;
  // A damaged file is set aside under the lock, so that no writer is between its reading and writing.
  try {
    const auto lock = lockOf(path);
    return readFile(path, true).read;
  } catch (const ProfileError &failure) {
    ProfilesRead read;
    read.usable = false;
    read.problem = failure.what();
    read.problemTurkish = failure.turkish();
    return read;
  }
}

void writeProfilesFile(const std::string &path, const std::vector<Profile> &profiles) {
  const std::string text = profilesFileText(profiles);
  const auto lock = lockOf(path);
  replaceFileContent(path, text);
}

ProfilesRead changeProfilesFile(const std::string &path, const std::function<void(std::vector<Profile> &)> &change) {
  // Nothing, not even the lock file, is made beside a file or in a folder that others can write.
  if (const auto problem = profileFileSafetyProblem(path))
    throwUnusable(unsafe(*problem));
  const auto lock = lockOf(path);
  FileRead result = readFile(path, true);
  ProfilesRead &read = result.read;
  if (!read.usable)
    throwUnusable(read);
  std::vector<Profile> profiles = read.profiles;
  change(profiles);
  refuseNewPasswords(read.profiles, profiles);
  replaceFileContent(path, profilesFileText(profiles, result.text));
  read.profiles = std::move(profiles);
  return read;
}

Profile profileNamed(const std::string &path, const std::string &name) {
  const ProfilesRead read = readProfilesFile(path);
  if (!read.usable)
    throwUnusable(read);
  if (const Profile *found = findProfile(read.profiles, name))
    return *found;
  std::string known;
  for (const Profile &p : read.profiles)
    known += (known.empty() ? "" : ", ") + p.name;
  throw ProfileError("no profile named \"" + name + "\"" +
                     (known.empty() ? std::string(" (there are none; add one with orvws profile add)")
                                    : " (there are: " + known + ")") +
                     (read.setAsideFile ? "; " + read.problem : std::string()));
}
