#pragma once

#include "common/utf8path.h"

#include <cstdlib>
#include <filesystem>
#include <string>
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

// The user's data folder of this program, which holds their copy of the templates, the history and
// the saved queries: the folder that Qt's GenericDataLocation names, followed by "OrvWSTester"
// ($XDG_DATA_HOME, else ~/.local/share, on Linux; ~/Library/Application Support on macOS;
// %LOCALAPPDATA% on Windows), found without Qt so that the window and both programs agree.
inline std::filesystem::path userDataFolder() {
#if defined(_WIN32)
  const wchar_t *local = _wgetenv(L"LOCALAPPDATA");
  return std::filesystem::path(local ? local : L"") / "OrvWSTester";
#else
  const auto env = [](const char *name) -> std::string {
    const char *value = std::getenv(name);
    return value ? value : "";
  };
  const std::string homeText = env("HOME");
  const std::filesystem::path home = homeText.empty() ? std::filesystem::path("/") : pathFromUtf8(homeText); // as Qt's
#if defined(__APPLE__)
  return home / "Library" / "Application Support" / "OrvWSTester";
#else
  const std::string xdg = env("XDG_DATA_HOME");
  return (xdg.empty() ? home / ".local" / "share" : pathFromUtf8(xdg)) / "OrvWSTester";
#endif
#endif
}
