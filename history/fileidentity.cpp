/*
 * Recognises a file by device and inode instead of by name, and uses that to find a renamed file
 * again among its neighbours.
 */
#include "history/fileidentity.h"

#include <string>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

std::optional<FileIdentity> fileIdentity(const fs::path &file) {
#ifndef _WIN32
  struct stat s {};
  if (::stat(file.c_str(), &s) != 0)
    return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)};
#else
  (void)file;
  return std::nullopt;
#endif
}

std::optional<fs::path> setAsideAs(const fs::path &file, const FileIdentity &identity) {
  const std::string prefix = file.filename().string() + ".damaged-";
  std::error_code ec;
  for (fs::directory_iterator entry(file.parent_path(), ec), end; !ec && entry != end; entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    // A log renamed along with the database begins with the same prefix, so the identity decides
    // which entry is meant.
    if (name.compare(0, prefix.size(), prefix) == 0 && fileIdentity(entry->path()) == identity)
      return entry->path();
  }
  return std::nullopt;
}
