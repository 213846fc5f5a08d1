#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// Which file a path names at the moment (its device and inode), so that a store can tell when the file
// it opened was renamed away and another put in its place. Windows does not let an open database be
// renamed: there the identity is never known, and nothing is followed.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity &) const = default;
};

// None when the path names no file, or on Windows.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path &file);

// The file beside `file` named "<name>.damaged-<time>" that is `identity`: where a store set the file
// aside; none when it is not there (the file was removed, or renamed otherwise).
std::optional<std::filesystem::path> setAsideAs(const std::filesystem::path &file, const FileIdentity &identity);
