#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>

// Template archives larger than this fail, unless the caller sets another limit.
inline constexpr std::size_t defaultMaxArchiveBytes = std::size_t(64) << 20;

// A new folder that only this user can enter, made inside parent for one download and removed with
// its content when the object ends. The shared temporary folder is writable by every local user: a
// fixed file name there could be a link planted by another one.
class PrivateFolder {
public:
  // Throws std::runtime_error with a one-line description when no folder can be made.
  explicit PrivateFolder(const std::filesystem::path &parent);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder &) = delete;
  PrivateFolder &operator=(const PrivateFolder &) = delete;
  const std::filesystem::path &path() const { return folder_; }

private:
  std::filesystem::path folder_;
};

// Downloads url (http or https) into outputFile with an HTTP GET. The file is opened, replacing an
// earlier one, only once the server has answered with a 2xx status; a refused download leaves an
// earlier file untouched. Redirects are not followed, https certificates are verified, and a body
// shorter than its announced length fails. Connecting may take 15 s; a transfer that stays idle
// for 5 minutes fails. Throws WsFailure (a one-line English description, its Turkish for the window) on failure (a
// partly written file may then remain). When cancel is given and gets set (from any thread), the transfer stops within
// a few tens of milliseconds, a file it had begun is removed, and WsCancelled is thrown. The file is created anew (an
// earlier one, or a link at its name, is removed first, never written through). Paths are UTF-8. A body larger than
// maxBytes fails as soon as it passes the limit, and the file it had begun is removed.
void downloadFile(const std::string &url, const std::string &outputFile, const std::atomic<bool> *cancel = nullptr,
                  std::size_t maxBytes = defaultMaxArchiveBytes);
