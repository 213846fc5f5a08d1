#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

// A lock taken on "<file>.lock" beside a file by everyone who changes the file, held from the reading
// to the writing so that a change never overwrites another one made meanwhile. A lock file of its
// own, because the file itself is replaced by a rename, and a POSIX record lock on it would drop when
// any descriptor of it closes in the process. Advisory (flock, LockFileEx): it keeps out only those
// who ask for it.
class FileLock {
public:
  // Waits at most `patience` for the lock. Throws FileLockError.
  explicit FileLock(const std::string &path, std::chrono::milliseconds patience = std::chrono::seconds(10));
  ~FileLock();
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;

  // "<path>.lock".
  static std::string lockFilePath(const std::string &path);

private:
  std::intptr_t handle_; // the descriptor (POSIX) or HANDLE (Windows) of the lock file
};

// The lock file cannot be opened, or another holds the lock for longer than the patience; what() is
// one English line.
class FileLockError : public std::runtime_error {
public:
  FileLockError(const std::string &what, bool heldByAnother) : std::runtime_error(what), busy(heldByAnother) {}
  bool busy; // another held the lock all along
};
