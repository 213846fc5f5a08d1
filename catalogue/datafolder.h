#pragma once

#include <filesystem>
#include <system_error>

// Where the shipped data (json_files, orv_ws.png, translations) lies for a program in exeDir: beside
// it in a build folder, in ../share/orvwstester in an installed tree (bin/ and share/ side by side).
inline std::filesystem::path shippedDataFolder(const std::filesystem::path &exeDir) {
  std::error_code error;
  if (std::filesystem::is_directory(exeDir / "json_files", error))
    return exeDir;
  const std::filesystem::path installed = exeDir.parent_path() / "share" / "orvwstester";
  if (std::filesystem::is_directory(installed / "json_files", error))
    return installed;
  return exeDir;
}

// True when the program runs from an installed tree, whose shipped catalogue is read-only: the user
// then works on a copy of it in their own data folder.
inline bool runsInstalled(const std::filesystem::path &exeDir) { return shippedDataFolder(exeDir) != exeDir; }
