#include "table/exportfile.h"

#include "common/failure.h"
#include "common/utf8path.h"

#include <atomic>
#include <chrono>
#include <system_error>

namespace fs = std::filesystem;

PendingFile::PendingFile(const fs::path &target) : target_(target) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  temporary_ = target;
  temporary_ += pathFromUtf8(".part-" + std::to_string(stamp % 1000000007) + "-" + std::to_string(counter++));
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
  committed_ = true;
}

void throwWriteFailure(const fs::path &file, const std::string &why) {
  const std::string name = utf8FromPath(file);
  throw WsFailure("cannot write " + name + ": " + why, "Dosya yazılamadı: " + name + " (" + why + ")");
}
