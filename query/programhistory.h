#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The last jq programs run per service, newest first, kept in a small JSON file of the user's data
// folder ({"service": ["program", ...]}). A file that does not read is taken as empty and rewritten on
// the next save; nothing of it is ever shown as an error.
class ProgramHistory {
public:
  explicit ProgramHistory(std::filesystem::path file) : file_(std::move(file)) {}

  static constexpr std::size_t kPerService = 20;

  // Reads the file again (another window may have written it).
  void load();
  std::vector<std::string> programs(const std::string &service) const;
  // Puts the program first for its service (moving it up if it was there), keeps kPerService of them
  // and writes the file (written whole under a temporary name, then renamed). Returns false when the
  // file could not be written; the programs are kept in memory all the same.
  bool remember(const std::string &service, const std::string &program);

private:
  std::filesystem::path file_;
  std::map<std::string, std::vector<std::string>> programs_;
};
