#include "profiles/profilefile.h"

#include "common/asciitext.h"
#include "common/timestamp.h"
#include "common/utf8path.h"
#include "common/utf8sequence.h"
#include "settings/settingsfile.h"
#include "settings/storedsettings.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string profilesFileText(const std::vector<Profile> &profiles) {
  std::string text = kHeader;
  std::set<std::string> names;
  for (const Profile &p : profiles) {
    if (const std::string problem = profileNameProblem(p.name); !problem.empty())
      throw ProfileError(problem + ": \"" + p.name + "\"");
    if (!names.insert(p.name).second)
      throw ProfileError("two profiles are named \"" + p.name + "\"");
    if (!p.colour.empty() && normalisedColour(p.colour) != p.colour)
      throw ProfileError("the colour of profile \"" + p.name + "\" is not #rrggbb: " + p.colour);
    SettingsEntries entries = entriesOf(p);
    for (auto &[key, value] : entries)
      value = escapePercent(value);
    text += writeSettingsSection(p.name, entries);
  }
  // Whatever the reader would take differently (blanks around a value) is refused here
  // rather than changed on the way.
  const auto back = profilesFromText(text);
  if (!back || back->size() != profiles.size())
    throw ProfileError("the profiles cannot be written so that they read back the same");
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const SettingsEntries want = entriesOf(profiles[i]), got = entriesOf((*back)[i]);
    for (std::size_t k = 0; k < want.size(); ++k)
      if (k >= got.size() || want[k] != got[k])
        throw ProfileError("the value of " + want[k].first + " in profile \"" + profiles[i].name +
                           "\" cannot be stored as it is (blanks around it)");
  }
  return text;
}

ProfilesRead readProfilesFile(const std::string &path) {
  ProfilesRead read;
  const fs::path file = pathFromUtf8(path);
  std::error_code ec;
  const auto status = fs::status(file, ec);
  if (!fs::exists(status))
    return read;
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
    return read;
  }
  const std::string text = settingsTextFromBytes(bytes);
  std::optional<std::vector<Profile>> profiles;
  if (isWellFormedUtf8(text))
    profiles = profilesFromText(text);
  if (profiles) {
    read.profiles = std::move(*profiles);
    return read;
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
    return read;
  }
  read.setAsideFile = utf8FromPath(aside);
  read.problem = "The profile file " + path + " could not be read as profiles; it was set aside as " +
                 *read.setAsideFile + " and a new one is started";
  read.problemTurkish =
      "Profil dosyası okunamadı; " + *read.setAsideFile + " olarak kenara alındı, yeni bir profil dosyası başlatıldı.";
  return read;
}

void writeProfilesFile(const std::string &path, const std::vector<Profile> &profiles) {
  replaceFileContent(path, profilesFileText(profiles));
}

ProfilesRead changeProfilesFile(const std::string &path, const std::function<void(std::vector<Profile> &)> &change) {
  ProfilesRead read = readProfilesFile(path);
  if (!read.usable)
    throw ProfileError(read.problem);
  std::vector<Profile> profiles = read.profiles;
  change(profiles);
  writeProfilesFile(path, profiles);
  read.profiles = std::move(profiles);
  return read;
}

Profile profileNamed(const std::string &path, const std::string &name) {
  const ProfilesRead read = readProfilesFile(path);
  if (!read.usable)
    throw ProfileError(read.problem);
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
