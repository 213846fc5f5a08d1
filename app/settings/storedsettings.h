#pragma once

#include "app/settings/credentialstore.h"

#include <optional>
#include <string>
#include <string_view>

// The connection parameters kept in ".orvwstester.conf" in the home folder, section "Ayarlar".
// The password is not written there: it goes to the credential store.

// What the window restores at start. The keys are taken in the order "wsadres", "kullaniciadi", the
// password, "firmakodu", "donemkodu", "fontsize", and the first one missing or unreadable ends the
// reading: what was read before it stays, while the firm and period codes stay empty and the font
// size 14 unless every key was read.
struct StoredSettings {
  std::string address;                 // "wsadres"
  std::optional<std::string> userName; // "kullaniciadi"
  std::optional<std::string> password; // an old "sifre" line, else the credential store for userName
  std::string firmCode;                // "firmakodu"
  std::string periodCode;              // "donemkodu"
  int fontSize = 14;                   // "fontsize"
  bool complete = false;               // every key was read
};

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
};

// The whole file text; nothing when a value cannot be stored so that it reads back the same.
std::optional<std::string> settingsFileText(const SettingsToSave &settings);

// Replaces the file with text: written beside it first, then renamed over it, so a failure never
// leaves a truncated file. Throws std::runtime_error with a one-line description on failure.
void replaceFileContent(const std::string &path, const std::string &text);
