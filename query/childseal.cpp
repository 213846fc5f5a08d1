#include "query/childseal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

extern char **environ;

namespace {

// The block where the system placed the environment at the program's start (fields 50 and 51 of
// /proc/self/stat). Variables set later live on the heap; only these texts are wiped in place, as a
// text given to putenv may lie in read-only memory.
bool environmentBlock(std::uintptr_t &start, std::uintptr_t &end) {
  std::FILE *f = std::fopen("/proc/self/stat", "r");
  if (!f)
    return false;
  char line[2048];
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!read)
    return false;
  const char *p = std::strrchr(line, ')'); // the program's name may hold spaces
  if (!p)
    return false;
  ++p;
  unsigned long long values[2] = {0, 0};
  // After the name comes field 3; the environment's bounds are fields 50 and 51.
  for (int field = 3; field <= 51 && *p; ++field) {
    while (*p == ' ')
      ++p;
    const unsigned long long v = std::strtoull(p, nullptr, 10);
    if (field >= 50)
      values[field - 50] = v;
    while (*p && *p != ' ')
      ++p;
  }
  start = static_cast<std::uintptr_t>(values[0]);
  end = static_cast<std::uintptr_t>(values[1]);
  return start != 0 && end > start;
}

void wipeEnvironment() {
  std::uintptr_t start = 0, end = 0;
  if (environ && environmentBlock(start, end)) {
    for (char **e = environ; *e; ++e) {
      const auto at = reinterpret_cast<std::uintptr_t>(*e);
      if (at >= start && at < end) {
        const std::size_t n = std::strlen(*e);
        if (at + n <= end)
          explicit_bzero(*e, n);
      }
    }
  }
  // An empty list rather than clearenv()'s null, which jq's `env` would read through.
  static char *none[] = {nullptr};
  environ = none;
}

} // namespace

void sealQueryChild() {
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  wipeEnvironment();
}
