// Hands `orvws run ARGS` over to the orvws-run program that lies beside orvws.
#include "cli/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

// On Linux the link in /proc names the running file itself, however the program was called; argv0
// serves only where that link cannot be read, and on other systems. The error codes keep both
// lookups from throwing.
std::filesystem::path ownFolder(const char *argv0) {
  std::error_code ec;
#ifdef __linux__
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec)
    return self.parent_path();
#endif
  return std::filesystem::absolute(argv0, ec).parent_path();
}

// Outside Windows a successful execv replaces this process, so the function returns only on
// failure; on Windows it waits and returns the other program's code.
int launchRunCommand(const char *argv0, int argc, char **argv, const char *command) {
#ifdef _WIN32
  const auto program = ownFolder(argv0) / "orvws-run.exe";
#else
  const auto program = ownFolder(argv0) / "orvws-run";
#endif
  const std::string path = program.string();
  // The list borrows its pointers from path, command and argv, so path must outlive the call. By
  // convention the program's own path comes first, and a null pointer must end the list.
  std::vector<char *> arguments;
  arguments.push_back(const_cast<char *>(path.c_str()));
  if (command != nullptr)
    arguments.push_back(const_cast<char *>(command));
  for (int i = 0; i < argc; ++i)
    arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  // Text still buffered here would be lost when execv replaces the process.
  std::fflush(stdout);
#ifdef _WIN32
  const intptr_t code = _spawnv(_P_WAIT, path.c_str(), arguments.data());
  if (code != -1)
    return static_cast<int>(code);
#else
  execv(path.c_str(), arguments.data());
#endif
  std::fprintf(stderr, "orvws: run is not in this build (%s: %s)\n", path.c_str(), std::strerror(errno));
  return 2;
}
