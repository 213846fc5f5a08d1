#include "history/privatefiles.h"

#ifndef _WIN32
#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

void createPrivateFolders(const fs::path &folder) {
  std::error_code ec;
  if (folder.empty() || fs::is_directory(folder, ec))
    return;
#ifdef _WIN32
  fs::create_directories(folder, ec);
#else
  if (folder.has_relative_path() && folder.parent_path() != folder)
    createPrivateFolders(folder.parent_path());
  // mkdir's mode passes through the umask; chmod gives the folder exactly 0700.
  if (::mkdir(folder.c_str(), 0700) == 0)
    ::chmod(folder.c_str(), 0700);
#endif
}

#ifndef _WIN32
namespace {

// An empty file of mode 0600 made at `file`, which must not exist yet; false when it cannot be made.
bool createEmptyPrivateFile(const fs::path &file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  ::fchmod(fd, 0600);
  ::close(fd);
  return true;
}

} // namespace
#endif

void makePrivateFile(const fs::path &file) {
#ifndef _WIN32
  // Never open the file itself once it may be in use: closing any descriptor of a file drops every
  // lock that this process holds on it, those of SQLite's connections on other threads too, and a
  // connection that has lost its locks reads and writes under another process's checkpoint.
  struct stat existing {};
  if (::stat(file.c_str(), &existing) == 0) {
    if ((existing.st_mode & 07777) != 0600)
      ::chmod(file.c_str(), 0600);
    return;
  }
  if (errno != ENOENT)
    return;
  // A new file is made under a name of its own and linked into place, so that it is whole before any
  // connection can open it; a file that another store made meanwhile stays as it is.
  static std::atomic<unsigned> made{0};
  fs::path fresh = file;
  fresh += ".new-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
  if (!createEmptyPrivateFile(fresh))
    return;
  const bool linked = ::link(fresh.c_str(), file.c_str()) == 0 || errno == EEXIST;
  ::unlink(fresh.c_str());
  // A file system without hard links: made in place, before SQLite opens it.
  if (!linked)
    createEmptyPrivateFile(file);
#else
  (void)file;
#endif
}

void restrictExistingFile(const fs::path &file) {
#ifndef _WIN32
  ::chmod(file.c_str(), 0600);
#else
  (void)file;
#endif
}
