#include "query/childmemory.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

std::uint64_t pageBytes = 4096;
std::uint64_t baseAnonymous = 0; // the anonymous pages resident once the child has given back
std::uint64_t allowedBytes = 0;
void (*onExceeded)() = nullptr;

struct Usage {
  std::uint64_t size = 0;      // address space
  std::uint64_t anonymous = 0; // resident pages that are not a file's
};

// /proc/self/statm with what a signal handler may call: "size resident shared ..." in pages, where
// shared counts the resident pages of files.
bool readUsage(Usage &usage) {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char text[256];
  ssize_t n;
  do
    n = ::read(fd, text, sizeof text - 1);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0)
    return false;
  std::uint64_t fields[3] = {0, 0, 0};
  int field = 0;
  for (ssize_t i = 0; i < n && field < 3; ++i) {
    if (text[i] >= '0' && text[i] <= '9')
      fields[field] = fields[field] * 10 + static_cast<std::uint64_t>(text[i] - '0');
    else
      ++field;
  }
  if (field < 3)
    return false;
  usage.size = fields[0] * pageBytes;
  usage.anonymous = (fields[1] > fields[2] ? fields[1] - fields[2] : 0) * pageBytes;
  return true;
}

void watch(int) {
  const int saved = errno;
  Usage now;
  if (readUsage(now) && now.anonymous > baseAnonymous && now.anonymous - baseAnonymous > allowedBytes)
    onExceeded();
  errno = saved;
}

} // namespace

void limitChildMemory(std::uint64_t bytes, void (*exceeded)()) {
  if (bytes == 0)
    return;
  pageBytes = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  ::malloc_trim(0);
  Usage start;
  if (!readUsage(start))
    start = {};
  baseAnonymous = start.anonymous;
  allowedBytes = bytes;
  onExceeded = exceeded;
  const rlimit space{start.size + bytes, start.size + bytes};
  ::setrlimit(RLIMIT_AS, &space);

  struct sigaction action = {};
  action.sa_handler = watch;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPROF, &action, nullptr);
  const itimerval every{{0, 10000}, {0, 10000}};
  ::setitimer(ITIMER_PROF, &every, nullptr);
}
