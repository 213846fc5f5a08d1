/*
 * Keeps the paths of unfinished files in a fixed table, so that removing them needs neither
 * allocation nor a lock. A place goes from kFree through kFilling to kNoted, and
 * forgetTemporaryFile frees it again; removal looks at kNoted places only.
 */
#include "batch/temporaryfiles.h"

#include <atomic>
#include <cstddef>
#include <string>

#ifdef _WIN32
#include <wchar.h>
#else
#include <unistd.h>
#endif

namespace {
using Char = std::filesystem::path::value_type;

// A batch writes at most a few files at once (the reports, a saved reply).
constexpr int kPlaces = 16;
constexpr std::size_t kPathChars = 4096;

enum State : int { kFree, kFilling, kNoted };

struct Place {
  std::atomic<int> state{kFree};
  Char path[kPathChars];
};

Place places[kPlaces];
} // namespace

int noteTemporaryFile(const std::filesystem::path &file) {
  const std::filesystem::path::string_type &text = file.native();
  if (text.size() >= kPathChars)
    return -1;
  for (int i = 0; i < kPlaces; ++i) {
    // Set anew on each pass, because a failed exchange overwrites it. The exchange lets just one
    // thread claim a place.
    int expected = kFree;
    if (!places[i].state.compare_exchange_strong(expected, kFilling))
      continue;
    text.copy(places[i].path, text.size());
    places[i].path[text.size()] = Char(0);
    // Stored last, so a handler that sees kNoted finds a complete, terminated path.
    places[i].state.store(kNoted);
    return i;
  }
  return -1;
}

void forgetTemporaryFile(int place) {
  if (place >= 0 && place < kPlaces)
    places[place].state.store(kFree);
}

void removeTemporaryFiles() noexcept {
  for (Place &place : places) {
    if (place.state.load() != kNoted)
      continue;
#ifdef _WIN32
    _wunlink(place.path);
#else
    ::unlink(place.path);
#endif
  }
}
