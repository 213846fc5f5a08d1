#include "history/privatefiles.h"

#ifndef _WIN32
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

void makePrivateFile(const fs::path &file) {
#ifndef _WIN32
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  ::fchmod(fd, 0600);
  ::close(fd);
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
