#include "profiles/filelock.h"

#include "common/utf8path.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {
constexpr auto kRetryPause = std::chrono::milliseconds(5);

#ifdef _WIN32
std::string windowsError(DWORD code) {
  char *text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
  std::string result = text != nullptr ? text : "error " + std::to_string(code);
  LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
    result.pop_back();
  return result;
}

// One byte at the start stands for the whole file; Windows locks a range, and may lock past the end.
bool tryLock(HANDLE handle, DWORD &error) {
  OVERLAPPED where{};
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
    return true;
  error = GetLastError();
  return false;
}
#endif
} // namespace

std::string FileLock::lockFilePath(const std::string &path) { return path + ".lock"; }

FileLock::FileLock(const std::string &path, std::chrono::milliseconds patience) {
  const std::string lockPath = lockFilePath(path);
  const auto deadline = std::chrono::steady_clock::now() + patience;
#ifdef _WIN32
  HANDLE handle = CreateFileW(pathFromUtf8(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw FileLockError("Cannot open the lock file " + lockPath + ": " + windowsError(GetLastError()), false);
  DWORD error = 0;
  while (!tryLock(handle, error)) {
    if (error != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline) {
      CloseHandle(handle);
      const bool busy = error == ERROR_LOCK_VIOLATION;
      throw FileLockError(busy ? "Another program holds the lock file " + lockPath
                               : "Cannot lock " + lockPath + ": " + windowsError(error),
                          busy);
    }
    std::this_thread::sleep_for(kRetryPause);
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
#else
  // O_NOFOLLOW: a link planted at the name is never opened through.
  int fd = -1;
  do
    fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    throw FileLockError("Cannot open the lock file " + lockPath + ": " + std::strerror(errno), false);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR)
      continue;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      const bool busy = error == EWOULDBLOCK;
      throw FileLockError(busy ? "Another program holds the lock file " + lockPath
                               : "Cannot lock " + lockPath + ": " + std::strerror(error),
                          busy);
    }
    std::this_thread::sleep_for(kRetryPause);
  }
  handle_ = fd;
#endif
}

FileLock::~FileLock() {
#ifdef _WIN32
  HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED where{};
  UnlockFileEx(handle, 0, 1, 0, &where);
  CloseHandle(handle);
#else
  // Closing the only descriptor of the lock file's open description releases the lock.
  ::close(static_cast<int>(handle_));
#endif
}
