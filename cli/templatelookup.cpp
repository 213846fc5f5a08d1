// Finding and reading the template that orvws run and orvws sample are given.
#include "cli/templatelookup.h"

#include "catalogue/datafolder.h"
#include "catalogue/scan.h"
#include "catalogue/utf8path.h"
#include "cli/batchplan.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

// Binary mode keeps line ends as they are in the file on Windows too. For an empty file the copy
// sets the fail bit of content, but str() still gives the empty text.
std::string readWholeFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + utf8FromPath(path));
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Returns the file to read and the relative path that stands for it. A service with a folder
// separator in it is taken as a path to a file; a bare name is looked up in the catalogue under
// root. Both ways throw std::runtime_error when nothing is found.
std::pair<std::filesystem::path, std::string>
locateTemplate(const std::string &service, const std::filesystem::path &root, const std::string &module) {
  namespace fs = std::filesystem;
  const char separator = fs::path::preferred_separator;
  std::error_code ec;
  // The slash is tested as well because on Windows the preferred separator is the backslash, while
  // paths with slashes work there too.
  if (service.find(separator) != std::string::npos || service.find('/') != std::string::npos) {
    const fs::path path = fs::absolute(service, ec);
    if (!fs::is_regular_file(path, ec))
      throw std::runtime_error("no template file " + service);
    return {path, relativePathFor(path, root, module)};
  }
  // The lookup takes two passes: the scan settles which relative path the name stands for, then a
  // walk through root finds a file with that name and that relative path. The first such file ends
  // the walk. A module, when given, replaces the folder part of the returned relative path but
  // plays no part in the search.
  const CatalogueScan scan = scanCatalogue(root, "");
  std::optional<std::string> relative;
  for (const auto &[name, path] : scan.relativePaths)
    if (name == service)
      relative = path; // the one met last wins, as in the window
  if (!relative)
    throw std::runtime_error("no template " + service + " in " + utf8FromPath(root));
  // The relative path names the last two folders only; find the file under the root again.
  for (const auto &entry : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec))
    if (entry.path().filename() == service &&
        relativeTemplatePath(entry.path().parent_path(), service, separator) == *relative)
      return {entry.path(), module.empty() ? *relative : module + separator + service};
  throw std::runtime_error("cannot find " + *relative + " under " + utf8FromPath(root));
}

namespace {
// The folder the window's QStandardPaths::GenericDataLocation names, from the environment.
std::filesystem::path genericDataFolder() {
  // getenv gives null for an unset variable, and a std::string must not be built from null; unset
  // and empty variables therefore look the same to the code below.
  const auto env = [](const char *name) -> std::string {
    const char *value = std::getenv(name);
    return value ? value : "";
  };
#if defined(_WIN32)
  return pathFromUtf8(env("LOCALAPPDATA"));
#elif defined(__APPLE__)
  return pathFromUtf8(env("HOME")) / "Library" / "Application Support";
#else
  // XDG_DATA_HOME wins when it is not empty; otherwise a HOME of /home/a gives
  // /home/a/.local/share.
  const std::string xdg = env("XDG_DATA_HOME");
  return xdg.empty() ? pathFromUtf8(env("HOME")) / ".local" / "share" : pathFromUtf8(xdg);
#endif
}
} // namespace

// An installed program prefers the copy in the user's data folder, but only if that folder exists
// already; nothing is created here. If it does not, or the program does not run installed, the
// shipped folder is the answer. The error code makes a folder that cannot be examined count as
// absent instead of throwing.
std::filesystem::path defaultCatalogue(const std::filesystem::path &exeDir) {
  if (runsInstalled(exeDir)) {
    const std::filesystem::path copy = genericDataFolder() / "OrvWSTester" / "json_files";
    std::error_code error;
    if (std::filesystem::is_directory(copy, error))
      return copy;
  }
  return shippedDataFolder(exeDir) / "json_files";
}
