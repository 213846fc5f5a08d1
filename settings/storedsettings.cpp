/*
 * Turns the text of the settings file into the two settings structs and back, and replaces the
 * file on disk. Reading goes from a path through fileText, which yields the text, to
 * SettingsDocument and then to one of the two structs, each of which parses the text for itself.
 * There are two ways to save: settingsFileText builds a whole new text and leaves writing it to
 * the caller, while storeSettingValue changes one key and writes through replaceFileContent.
 * Reading problems come back as an empty optional or as defaults; failures to write are thrown.
 */
#include "settings/storedsettings.h"

#include "common/utf8path.h"
#include "common/utf8sequence.h"
#include "settings/settingsfile.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

const std::string sectionName = "Ayarlar";

// A whole number as the file has always held it: an optional sign and decimal digits.
std::optional<int> wholeNumber(const std::string &text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  // An empty text or a sign alone has no digits and is no number.
  if (i == text.size())
    return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9')
      return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so value cannot overflow however long the text is. The magnitude
    // is tested, so the lowest number accepted is -2147483647.
    if (value > std::numeric_limits<int>::max())
      return std::nullopt;
  }
  return static_cast<int>(negative ? -value : value);
}

std::string systemError(int error) { return std::generic_category().message(error); }

} // namespace

#ifdef _WIN32
// Converts by way of UTF-16. Each conversion is called twice, first without a buffer to learn the
// length; when that length is not above 0, the bytes come back unchanged.
std::string utf8FromCodePage(const std::string &bytes, unsigned codePage) {
  if (bytes.empty())
    return bytes;
  // With an explicit size the lengths returned count no terminating NUL, so the strings are sized
  // exactly.
  const int size = static_cast<int>(bytes.size());
  const int wideLength = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  if (wideLength <= 0)
    return bytes;
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), wideLength);
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0)
    return bytes;
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, text.data(), length, nullptr, nullptr);
  return text;
}
#endif

std::string settingsTextFromBytes(const std::string &bytes) {
#ifdef _WIN32
  if (!isWellFormedUtf8(bytes))
    return utf8FromCodePage(bytes, GetACP());
#endif
  return bytes;
}

std::string settingsFilePath(const std::string &homeDir) {
  return utf8FromPath(pathFromUtf8(homeDir) / ".orvwstester.conf");
}

// Fills settings step by step and returns what it has at the first gap, so complete becomes true
// only at the very end. The store is used during the call only and may be null.
std::optional<StoredSettings> storedSettingsFromText(std::string_view text, CredentialStore *store) {
  const auto doc = SettingsDocument::parse(text);
  if (!doc)
    return std::nullopt;
  const auto address = doc->value(sectionName, "wsadres");
  if (!address)
    return std::nullopt;

  StoredSettings settings;
  settings.address = *address;
  settings.userName = doc->value(sectionName, "kullaniciadi");
  if (!settings.userName)
    return settings;

  // The presence of the key decides, not its value: a "sifre" line that is there but unreadable
  // ends the reading and does not lead to the store.
  if (doc->hasKey(sectionName, "sifre")) {
    settings.password = doc->value(sectionName, "sifre");
    if (!settings.password)
      return settings;
  } else {
    settings.passwordInStore = true;
  }
  // With a null store, passwordInStore stays true and passwordLookup NotAsked, which tells the
  // caller that the password is still to be asked for.
  if (settings.passwordInStore && store != nullptr) {
    try {
      settings.password = store->readPassword(*settings.userName);
      settings.passwordLookup = settings.password ? PasswordLookup::Found : PasswordLookup::NotStored;
    } catch (const std::exception &failure) {
      // A store that cannot be asked leaves the field empty, as one without an entry does.
      settings.passwordLookup = PasswordLookup::Failed;
      settings.storeFailure = credentialFailureOf(failure);
    }
  }

  const auto firm = doc->value(sectionName, "firmakodu");
  const auto period = doc->value(sectionName, "donemkodu");
  const auto size = doc->value(sectionName, "fontsize");
  const auto fontSize = size ? wholeNumber(*size) : std::nullopt;
  // Nothing is assigned until all three are known, so a font size such as "14pt" leaves the firm
  // and period codes empty too.
  if (!firm || !period || !fontSize)
    return settings;
  settings.firmCode = *firm;
  settings.periodCode = *period;
  settings.fontSize = *fontSize;
  settings.complete = true;
  return settings;
}

ConnectionSettings connectionSettingsFromText(std::string_view text) {
  ConnectionSettings settings;
  const auto doc = SettingsDocument::parse(text);
  if (!doc)
    return settings;
  if (const auto value = doc->value(sectionName, "sertifikayetkilisi"))
    settings.caFile = *value;
  if (const auto value = doc->value(sectionName, "istemcisertifikasi"))
    settings.clientCertFile = *value;
  if (const auto value = doc->value(sectionName, "istemcianahtari"))
    settings.clientKeyFile = *value;
  // An unusable number is passed over without notice: "0" or "2,5" leaves the default of 512.
  if (const auto value = doc->value(sectionName, "cevapsiniri"))
    if (const auto mb = wholeNumber(*value); mb && *mb > 0)
      settings.maxReplyMb = *mb;
  // 0 is accepted here, unlike for the reply limit, because it means no limit. A bad value leaves
  // the optional empty.
  if (const auto value = doc->value(sectionName, "zamansiniri"))
    if (const auto seconds = wholeNumber(*value); seconds && *seconds >= 0)
      settings.timeLimitSeconds = *seconds;
  // The upper bound keeps largeReplyBytes within int: 1 << 20 KiB times 1024 is 1073741824, while
  // twice the bound would give 2147483648, one more than a 32-bit int holds.
  if (const auto value = doc->value(sectionName, "buyukcevapesigi"))
    if (const auto kb = wholeNumber(*value); kb && *kb >= 0 && *kb <= (1 << 20))
      settings.largeReplyKb = *kb;
  if (const auto value = doc->value(sectionName, "csvlehcesi"))
    settings.csvDialect = *value;
  if (const auto value = doc->value(sectionName, "sablonarsivi"))
    settings.templateArchiveUrl = *value;
  if (const auto value = doc->value(sectionName, "dokumanadresi"))
    settings.docBaseUrl = *value;
  if (const auto value = doc->value(sectionName, "disaaktarmaklasoru"))
    settings.exportFolder = *value;
  return settings;
}

namespace {
// A missing file, a directory and a file that cannot be opened all give nothing. The error_code
// overload keeps the file test from throwing.
std::optional<std::string> fileText(const std::string &path) {
  const fs::path file = pathFromUtf8(path);
  std::error_code error;
  if (!fs::is_regular_file(file, error))
    return std::nullopt;
  // Binary mode leaves "\r\n" as it is on Windows, so that withSettingValue can see that line end
  // and keep it.
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::nullopt;
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return std::nullopt;
  return settingsTextFromBytes(bytes);
}
} // namespace

ConnectionSettings readConnectionSettingsFile(const std::string &path) {
  const auto text = fileText(path);
  return text ? connectionSettingsFromText(*text) : ConnectionSettings{};
}

std::optional<StoredSettings> readStoredSettingsFile(const std::string &path, CredentialStore *store) {
  const auto text = fileText(path);
  return text ? storedSettingsFromText(*text, store) : std::nullopt;
}

std::optional<StoredSettings> readStoredSettings(const std::string &homeDir, CredentialStore *store) {
  return readStoredSettingsFile(settingsFilePath(homeDir), store);
}

std::optional<std::string> settingsFileText(const SettingsToSave &settings) {
  // Text goes through escapePercent because value() turns "%%" back into "%"; the numbers hold no
  // "%" and need none of it.
  SettingsEntries entries = {
      {"wsadres", escapePercent(settings.address)},
      {"kullaniciadi", escapePercent(settings.userName)},
      {"firmakodu", escapePercent(settings.firmCode)},
      {"donemkodu", escapePercent(settings.periodCode)},
      {"fontsize", std::to_string(settings.fontSize)},
      {"lang", escapePercent(settings.lang)},
      {"sertifikayetkilisi", escapePercent(settings.connection.caFile)},
      {"istemcisertifikasi", escapePercent(settings.connection.clientCertFile)},
      {"istemcianahtari", escapePercent(settings.connection.clientKeyFile)},
      {"cevapsiniri", std::to_string(settings.connection.maxReplyMb)},
  };
  // An empty optional gets no line, so the next reading finds it absent again instead of fixed at
  // the current default.
  if (settings.connection.timeLimitSeconds)
    entries.emplace_back("zamansiniri", std::to_string(*settings.connection.timeLimitSeconds));
  if (settings.connection.largeReplyKb)
    entries.emplace_back("buyukcevapesigi", std::to_string(*settings.connection.largeReplyKb));
  if (settings.connection.csvDialect)
    entries.emplace_back("csvlehcesi", escapePercent(*settings.connection.csvDialect));
  if (settings.connection.templateArchiveUrl)
    entries.emplace_back("sablonarsivi", escapePercent(*settings.connection.templateArchiveUrl));
  if (settings.connection.docBaseUrl)
    entries.emplace_back("dokumanadresi", escapePercent(*settings.connection.docBaseUrl));
  if (settings.connection.exportFolder)
    entries.emplace_back("disaaktarmaklasoru", escapePercent(*settings.connection.exportFolder));
  for (const auto &entry : entries)
    if (!isValidStoredValue(entry.second))
      return std::nullopt;
  return writeSettingsSection(sectionName, entries);
}

void storeSettingValue(const std::string &path, const std::string &key, const std::string &value) {
  std::string text;
  std::error_code missing;
  if (fs::exists(pathFromUtf8(path), missing)) {
    const auto read = fileText(path);
    if (!read)
      throw std::runtime_error("Cannot read " + path);
    text = *read;
  }
  // An empty text parses as a document without sections, so a missing file takes the same way and
  // gets the header and the key. Up to here nothing has been written, so a throw leaves the file
  // as it was.
  const auto changed = withSettingValue(text, sectionName, key, escapePercent(value));
  if (!changed)
    throw std::runtime_error(path + " does not read as a settings file; " + key + " was not stored");
  replaceFileContent(path, *changed);
}

void replaceFileContent(const std::string &path, const std::string &text) {
  const fs::path target = pathFromUtf8(path);
  // The new file stands in the target's own folder, so the rename stays within one file system.
  fs::path partial = target;
  partial += ".new";
#ifdef _WIN32
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out)
      throw std::runtime_error("Cannot write " + utf8FromPath(partial) + ": " + systemError(errno));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a full disk may show only now; the stream is tested after it.
    // Windows also needs the file closed before it is removed or renamed.
    out.close();
    if (!out) {
      const int writeError = errno;
      std::error_code ignored;
      fs::remove(partial, ignored);
      throw std::runtime_error("Cannot write " + utf8FromPath(partial) + ": " + systemError(writeError));
    }
  }
#else
  // The file holds addresses and user names: a new one is the owner's alone, and an existing one keeps
  // whatever the user set.
  mode_t mode = S_IRUSR | S_IWUSR;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    mode = existing.st_mode & 07777;
  ::unlink(partial.c_str()); // a leftover, or a link planted at the name, is never written through
  // O_EXCL makes open fail when the name exists again after the unlink, even as a link.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0)
    throw std::runtime_error("Cannot write " + utf8FromPath(partial) + ": " + systemError(errno));
  // open reduces its mode by the umask, so the exact permissions are set here, before any content
  // is written.
  bool ok = ::fchmod(fd, mode) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    // write may take fewer bytes than asked: of 10 bytes, a return of 4 sets done to 4 and the
    // next round offers the other 6. A return of 0 counts as failure, so the loop cannot spin
    // without progress.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok)
      done += static_cast<size_t>(n);
  }
  const int writeError = errno;
  // close stands first so that it runs even when ok is already false; the other way round, the
  // descriptor would stay open.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw std::runtime_error("Cannot write " + utf8FromPath(partial) + ": " + systemError(writeError));
  }
#endif
  std::error_code error;
  // When this fails the target is still the old file, and only the new one beside it is removed.
  fs::rename(partial, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw std::runtime_error("Cannot replace " + path + ": " + error.message());
  }
}
