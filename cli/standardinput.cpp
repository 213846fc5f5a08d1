#include "cli/standardinput.h"

#include "commandline/exitcodes.h"

#include <csignal>
#include <cstdio>
#ifndef _WIN32
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

std::string readStandardInput() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::string data;
#ifndef _WIN32
  struct stat info;
  if (fstat(fileno(stdin), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    data.reserve(static_cast<std::size_t>(info.st_size) + 1); // read a file without regrowing
#endif
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
    data.append(buf, n);
  return data;
}

#ifndef _WIN32
namespace {
// A mapped file that another program cuts short while it is read makes the next read of a lost page
// a SIGBUS; the reader then stops with a description instead of a crash.
extern "C" void onInputCut(int) {
  static const char text[] = "orvws: the input file was cut short while it was read\n";
  (void)!write(STDERR_FILENO, text, sizeof text - 1);
  _exit(exitcode::checkFailed);
}
} // namespace

MappedInput::MappedInput() {
  struct stat info;
  if (fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      lseek(STDIN_FILENO, 0, SEEK_CUR) != 0)
    return;
  size_ = static_cast<std::size_t>(info.st_size);
  void *map = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
  if (map == MAP_FAILED)
    return;
  data_ = static_cast<char *>(map);
  madvise(data_, size_, MADV_SEQUENTIAL);
  std::signal(SIGBUS, onInputCut);
}

MappedInput::~MappedInput() {
  if (data_)
    munmap(data_, size_);
}

void MappedInput::release(std::size_t n) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t upTo = n / page * page;
  if (upTo > released_) {
    madvise(data_ + released_, upTo - released_, MADV_DONTNEED);
    released_ = upTo;
  }
}
#endif
