/*
 * Lets a file be written beside its target and moved over it at the end. The constructor just
 * picks the temporary path; the caller creates the file there, closes it and then calls commit(),
 * and without a successful commit the destructor removes it.
 */
#include "table/exportfile.h"

#include "common/failure.h"
#include "common/utf8path.h"

#include <atomic>
#include <chrono>
#include <system_error>

namespace fs = std::filesystem;

bool isReadOnlyFile(const fs::path &file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  // A target that does not exist, or whose status cannot be read, counts as not read-only.
  return !ec && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

PendingFile::PendingFile(const fs::path &target, bool replaceReadOnly) : target_(target) {
  if (!replaceReadOnly && isReadOnlyFile(target)) {
    const std::string name = utf8FromPath(target);
    throw WsFailure("cannot write " + name + ": the file is read-only", "Dosya salt okunur: " + name);
  }
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // The counter keeps names apart within the process even when two stamps are equal.
  const std::string suffix = ".part-" + std::to_string(stamp % 1000000007) + "-" + std::to_string(counter++);
  // The target's name, cut on a character's boundary so that name and suffix fit where the name did.
  std::string name = utf8FromPath(target.filename());
  if (name.size() + suffix.size() > 255) {
    std::size_t keep = name.size() > suffix.size() ? name.size() - suffix.size() : 0;
    // Steps back from continuation bytes (10xxxxxx). With a 250-byte name and a 20-byte suffix,
    // keep starts at 230; if a character began at 229, it becomes 229 and that character is
    // dropped whole.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
      --keep;
    name.resize(keep);
  }
  temporary_ = target.parent_path() / pathFromUtf8(name + suffix);
}

PendingFile::~PendingFile() {
  if (!committed_) {
    std::error_code ec;
    fs::remove(temporary_, ec);
  }
}

void PendingFile::commit() {
  std::error_code ec;
  fs::rename(temporary_, target_, ec);
  if (ec)
    throwWriteFailure(target_, ec.message());
  // Set after the rename succeeded, so a failed commit still has its temporary file removed.
  committed_ = true;
}

void throwWriteFailure(const fs::path &file, const std::string &why) {
  const std::string name = utf8FromPath(file);
  throw WsFailure("cannot write " + name + ": " + why, "Dosya yazılamadı: " + name + " (" + why + ")");
}
