/*
 * Decides from owner and mode bits whether another user could have changed the profile file or
 * swapped it through its folder. On Windows the answer is nothing at once. Elsewhere the file is
 * checked before its folder, and the first finding ends the check, so a user may meet the folder's
 * problem after mending the file's. The small helpers build the parts of the messages: the mode,
 * the path as a shell word and the name for chown.
 */
#include "profiles/profilefilesafety.h"

#include "common/utf8path.h"

#ifndef _WIN32
#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
std::optional<FileSafetyProblem> profileFileSafetyProblem(const std::string &) { return std::nullopt; }
#else
namespace {
// The mask drops the file type bits, so st_mode 0100664 gives "0664"; at most four octal digits
// remain, which fit the buffer.
std::string octalMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The path as a shell takes it: quoted when it holds anything beyond plain path characters.
std::string shellWord(const std::string &path) {
  for (const char c : path)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
          c == '_' || c == '-' || c == '+' || c == ',' || c == '@' || c == '%' || c == ':')) {
      std::string quoted = "'";
      // Nothing but a single quote is special inside single quotes, so each one closes the
      // quoting, is escaped and reopens it: it's becomes 'it'\''s'.
      for (const char q : path)
        quoted += q == '\'' ? std::string("'\\''") : std::string(1, q);
      return quoted + "'";
    }
  return path;
}

// The effective uid is the one the owner checks compare with; an id without a passwd entry is
// given as its number, which chown takes as well.
std::string userName() {
  const passwd *entry = ::getpwuid(::geteuid());
  return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : std::to_string(::geteuid());
}
} // namespace

std::optional<FileSafetyProblem> profileFileSafetyProblem(const std::string &path) {
  const uid_t me = ::geteuid();
  std::string folder = utf8FromPath(pathFromUtf8(path).parent_path());
  // A bare file name has an empty parent, and stat on "" fails, which would skip the folder check
  // below as if the folder were missing.
  if (folder.empty())
    folder = ".";
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (info.st_uid != me)
      return FileSafetyProblem{
          "The profile file " + path + " belongs to another user (uid " + std::to_string(info.st_uid) +
              "), who could have pointed its profiles anywhere; it is not read. If it is yours, make it so (sudo "
              "chown " +
              userName() + " " + shellWord(path) + "); if not, remove it",
          "Profil dosyası başka bir kullanıcının (kullanıcı no " + std::to_string(info.st_uid) + "): " + path +
              ". Okunmadı. Sizinse kendinize verin (sudo chown " + userName() + " " + shellWord(path) +
              "), değilse silin."};
    // Write bits alone matter here: 0644 passes, 0664 is reported.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
      return FileSafetyProblem{"The profile file " + path + " can be written by others (mode " +
                                   octalMode(info.st_mode) +
                                   "); it is not read until only you can write it: chmod 600 " + shellWord(path),
                               "Profil dosyası başkalarınca da yazılabilir (izinler " + octalMode(info.st_mode) +
                                   "): " + path + ". Yalnız siz yazabilene dek okunmaz: chmod 600 " + shellWord(path)};
  }
  if (::stat(folder.c_str(), &info) != 0)
    return std::nullopt;
  // Root can write anywhere anyway, so a folder of uid 0 passes, unlike a file of uid 0 read by an
  // ordinary user.
  if (info.st_uid != me && info.st_uid != 0)
    return FileSafetyProblem{
        "The folder " + folder + " of the profile file belongs to another user (uid " + std::to_string(info.st_uid) +
            "), who could replace the file; it is not read. Keep the profiles in a folder of "
            "your own (HOME)",
        "Profil dosyasının klasörü başka bir kullanıcının (kullanıcı no " + std::to_string(info.st_uid) +
            "): " + folder + ". Dosyayı değiştirebileceği için okunmadı; profiller kendi klasörünüzde durmalı."};
  // Write access to a folder is enough to replace a file in it, even one with mode 0600; a sticky
  // folder such as 1777 is reported too.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return FileSafetyProblem{
        "The folder " + folder + " of the profile file can be written by others (mode " + octalMode(info.st_mode) +
            "), who could replace the file; it is not read until only you can write there: "
            "chmod go-w " +
            shellWord(folder),
        "Profil dosyasının klasörü başkalarınca da yazılabilir (izinler " + octalMode(info.st_mode) + "): " + folder +
            ". Dosya değiştirilebileceği için, yalnız siz yazabilene dek okunmaz: chmod go-w " + shellWord(folder)};
  return std::nullopt;
}
#endif
