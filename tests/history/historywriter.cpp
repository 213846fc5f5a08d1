// A second program on the history, as `orvws run` is beside the window: it writes runs, each through a
// store of its own that is closed after the run, or reads every run back.
#include "tests/history/sharedruns.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

namespace {

const char *const kUsage = "usage: history_writer FILE WRITER ROUNDS LARGE_BYTES\n"
                           "       history_writer FILE --check\n"
                           "       history_writer FILE --damage\n"
                           "Writes ROUNDS runs named after WRITER, every third one of LARGE_BYTES, or reads every\n"
                           "run back and prints their services, newest first, or overwrites the schema in the\n"
                           "database file with rubbish. Exit codes: 0 every run written or read "
                           "whole, 1 a run failed, 2 a store set\n"
                           "the history aside, 64 wrong usage.\n";

int check(const std::filesystem::path &file) {
  HistoryStore store(file);
  if (store.setAsideFile()) {
    std::cerr << "set aside: " << store.setAsideFile()->string() << "\n";
    return 2;
  }
  int failures = 0;
  for (const RunSummary &summary : store.list()) {
    const std::optional<RunRecord> run = store.load(summary.id);
    const std::string problem = run ? sharedRunProblem(*run) : "run " + std::to_string(summary.id) + " is gone";
    std::cout << summary.service << "\n";
    if (!problem.empty()) {
      std::cerr << problem << "\n";
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

// The header stays, the schema's page after it is rubbish: the file is damaged for every program.
int damage(const std::filesystem::path &file) {
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  bytes.seekp(100);
  const std::string rubbish(3000, '\x7f');
  bytes.write(rubbish.data(), static_cast<std::streamsize>(rubbish.size()));
  return bytes ? 0 : 1;
}

int write(const std::filesystem::path &file, const std::string &writer, int rounds, std::size_t largeBytes) {
  int failures = 0;
  for (int n = 0; n < rounds; ++n) {
    try {
      HistoryStore store(file);
      if (store.setAsideFile()) {
        std::cerr << "set aside: " << store.setAsideFile()->string() << "\n";
        return 2;
      }
      store.record(sharedRun(writer, n, n % 3 == 0 ? largeBytes : 200));
    } catch (const std::exception &failure) {
      std::cerr << writer << " " << n << ": " << failure.what() << "\n";
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  try {
    if (argc == 3 && std::string(argv[2]) == "--check")
      return check(argv[1]);
    if (argc == 3 && std::string(argv[2]) == "--damage")
      return damage(argv[1]);
    if (argc == 5)
      return write(argv[1], argv[2], std::atoi(argv[3]), std::strtoull(argv[4], nullptr, 10));
  } catch (const std::exception &failure) {
    std::cerr << failure.what() << "\n";
    return 1;
  }
  std::cerr << kUsage;
  return 64;
}
