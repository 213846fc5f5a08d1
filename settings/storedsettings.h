#pragma once

#include "settings/credentialstore.h"

#include <optional>
#include <string>
#include <string_view>

// The connection parameters kept in ".orvwstester.conf" in the home folder, section "Ayarlar".
// The password is not written there: it goes to the credential store.

// What the window restores at start. The keys are taken in the order "wsadres", "kullaniciadi", the
// password, "firmakodu", "donemkodu", "fontsize", and the first one missing or unreadable ends the
// reading: what was read before it stays, while the firm and period codes stay empty and the font
// size 14 unless every key was read.
// What asking the credential store for the password gave.
enum class PasswordLookup {
  NotAsked, // no user name, an old "sifre" line, or no store
  Found,
  NotStored, // the store has no password for the user name
  Failed,    // the store failed (storeFailure says how)
};

struct StoredSettings {
  std::string address;                 // "wsadres"
  std::optional<std::string> userName; // "kullaniciadi"
  std::optional<std::string> password; // an old "sifre" line, else the credential store for userName
  std::string firmCode;                // "firmakodu"
  std::string periodCode;              // "donemkodu"
  int fontSize = 14;                   // "fontsize"
  bool complete = false;               // every key was read
  // The user name was read and the file has no "sifre" key: the password is the store's, asked or not.
  bool passwordInStore = false;
  PasswordLookup passwordLookup = PasswordLookup::NotAsked;
  CredentialFailure storeFailure = CredentialFailure::Other; // when passwordLookup is Failed
};

// How the tool reaches servers that the system's store alone does not let it trust, and how much of a
// reply it takes. Kept in the same section after the keys above; each key is optional and read on its
// own, so a file without them reads as before and an older program skips them.
struct ConnectionSettings {
  std::string caFile;         // "sertifikayetkilisi": extra authorities (PEM), beside the system's
  std::string clientCertFile; // "istemcisertifikasi": client certificate (PEM)
  std::string clientKeyFile;  // "istemcianahtari": its private key (PEM)
  int maxReplyMb = 512;       // "cevapsiniri": reply limit in MiB after decoding
  // "zamansiniri": seconds within which a whole exchange must be over, 0 for no limit. Absent, each
  // side keeps its own default (the window none, orvws run one for unattended runs), so the key is
  // written only when it was read or set.
  std::optional<int> timeLimitSeconds;
  // "buyukcevapesigi": a laid-out reply of more than this many KiB is shown in the large-reply view
  // instead of the text editor. Written only when it was read, like the time limit.
  std::optional<int> largeReplyKb;
  static constexpr int kDefaultLargeReplyKb = 2048;
  int largeReplyBytes() const { return largeReplyKb.value_or(kDefaultLargeReplyKb) * 1024; }
  // "csvlehcesi": the CSV dialect the window's table saves in ("excel-tr", "rfc4180"), kept as soon as
  // the user chooses one (storeSettingValue). Written only when it was read or set.
  std::optional<std::string> csvDialect;
  // "sablonarsivi": where "JSON'ları Güncelle" downloads the template set from, and "dokumanadresi":
  // the documentation site's base address (ending with /), so that both can follow the server in use.
  // Absent, the build's addresses are used; written only when read or set.
  std::optional<std::string> templateArchiveUrl;
  std::optional<std::string> docBaseUrl;
  // "disaaktarmaklasoru": the folder the table's last export went to, where the next one is proposed.
  // Kept as soon as an export is written (storeSettingValue); written only when read or set.
  std::optional<std::string> exportFolder;
};

// The key passphrase lives in the credential store under this account, never in the file.
inline constexpr const char *clientKeyPassphraseAccount = "(istemci anahtarı parolası)";

// The connection keys of the file; the defaults for any key that is missing or unreadable (a reply
// limit that is no whole number above 0, a time limit that is no whole number of 0 or more).
ConnectionSettings connectionSettingsFromText(std::string_view text);
ConnectionSettings readConnectionSettingsFile(const std::string &path);

// The file's text as UTF-8. The file is written in UTF-8; on Windows, a file whose bytes are not
// UTF-8 was written by an earlier version in the ANSI code page (Windows-1254 for Turkish) and is
// read in that code page, so that it keeps its letters. Elsewhere the bytes are taken as they are.
std::string settingsTextFromBytes(const std::string &bytes);
#ifdef _WIN32
std::string utf8FromCodePage(const std::string &bytes, unsigned codePage);
#endif

// The settings file of this home folder.
std::string settingsFilePath(const std::string &homeDir);

// Nothing when nothing can be restored: no file, an unreadable file, no section "Ayarlar" or no
// readable "wsadres". The store is asked only when the user name was read and the file has no "sifre"
// key; a store that has no entry or fails leaves the password absent and the reading goes on.
std::optional<StoredSettings> storedSettingsFromText(std::string_view text, CredentialStore *store = nullptr);
std::optional<StoredSettings> readStoredSettingsFile(const std::string &path, CredentialStore *store = nullptr);
std::optional<StoredSettings> readStoredSettings(const std::string &homeDir, CredentialStore *store = nullptr);

// What the save button writes: everything but the password, plus the login language.
struct SettingsToSave {
  std::string address;
  std::string userName;
  std::string firmCode;
  std::string periodCode;
  int fontSize = 14;
  std::string lang;
  ConnectionSettings connection;
};

// The whole file text; nothing when a value cannot be stored so that it reads back the same.
std::optional<std::string> settingsFileText(const SettingsToSave &settings);

// Sets one key of the section "Ayarlar" in the file to a value of one line, leaving the rest of the
// file as it is; a missing file is made with that key alone. Throws std::runtime_error when the file
// does not read as a settings file or cannot be written.
void storeSettingValue(const std::string &path, const std::string &key, const std::string &value);

// Replaces the file with text: written beside it first, then renamed over it, so a failure never
// leaves a truncated file. The file keeps the permissions it had; a new one is readable by its owner
// only. Throws std::runtime_error with a one-line description on failure.
void replaceFileContent(const std::string &path, const std::string &text);
