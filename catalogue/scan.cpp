/*
 * Walks a folder tree with a stack of pending folders and gathers the templates in it. Each folder
 * that can be listed has its names sorted, its files tested by name, folder path and filter, and
 * its subfolders pushed for later. Kept files go into lists that run in step, with an index
 * leading from a name to its folder. The small text helpers decide what is a template, which
 * module it falls under and how its short path reads.
 */
#include "catalogue/scan.h"

#include "common/utf8path.h"

#include <algorithm>
#include <system_error>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

bool endsWith(const std::string &text, const std::string &suffix) {
  // The size test must come first: for a text shorter than the suffix the subtraction would wrap
  // round.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isTemplateFile(const std::string &name, const std::string &folderPath) {
  // rfind with position 0 looks at the start of the name alone, so this is a prefix test. The
  // comparisons are case-sensitive: "a.JSON" is not a template.
  return endsWith(name, ".json") && name.rfind("tsifm", 0) != 0 && !endsWith(folderPath, "shy_detail_services");
}

std::string relativeTemplatePath(const fs::path &folder, const std::string &name, char separator) {
  std::vector<std::string> parts;
  for (const auto &part : folder) {
    const std::string text = utf8FromPath(part);
    // A trailing separator in folder yields an empty part, which must not use up one of the two
    // places.
    if (!text.empty() && part != folder.root_name() && part != folder.root_directory())
      parts.push_back(text);
  }
  std::string result;
  // "/a/b/c" with "x.json" gives "b/c/x.json"; a folder of a single name gives just that name in
  // front.
  const size_t first = parts.size() >= 2 ? parts.size() - 2 : 0;
  for (size_t i = first; i < parts.size(); ++i) {
    result += parts[i];
    result += separator;
  }
  return result + name;
}

std::string moduleOfName(const std::string &name) {
  if (name == "login.json" || name == "logout.json")
    return "sis";
  // "abc_list.json" falls under "abc". Without an underscore find returns npos and the whole name,
  // ending included, is the module.
  return name.substr(0, name.find('_'));
}

namespace {
// The names of the files and of the folders (not links to folders) directly in one folder.
bool listFolder(const fs::path &folder, std::vector<std::string> &files, std::vector<std::string> &folders) {
#ifdef _WIN32
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec)
    return false;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec)
      break;
    std::error_code typeError;
    if (it->is_directory(typeError)) {
      // is_directory follows links, so a link to a folder gets as far as this test and is then
      // left out of both lists.
      if (!it->is_symlink(typeError))
        folders.push_back(utf8FromPath(it->path().filename()));
    } else {
      files.push_back(utf8FromPath(it->path().filename()));
    }
  }
  return true;
#else
  // readdir with the entry types it reports: the catalogue is walked on every filter keystroke.
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr)
    return false;
  while (const dirent *entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    unsigned char type = entry->d_type;
    // Some file systems do not report the type. lstat does not follow links, so a link to a folder
    // is still seen as a link; if it fails, the entry counts as a file.
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (lstat((folder / pathFromUtf8(name)).c_str(), &info) == 0)
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR)
      folders.push_back(name);
    else
      files.push_back(name); // links count as files; a link to a folder is not followed
  }
  closedir(dir);
  return true;
#endif
}
} // namespace

CatalogueScan scanCatalogue(const fs::path &root, const std::string &filter, char separator) {
  CatalogueScan scan;
  std::error_code ec;
  if (!fs::is_directory(root, ec))
    return scan;

  // Depth-first and top-down, each folder's entries in name order so that the walk is repeatable.
  std::vector<fs::path> pending{root};
  std::vector<std::string> files;
  std::vector<std::string> folders;
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    files.clear();
    folders.clear();
    if (!listFolder(folder, files, folders))
      continue;
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    const std::string folderText = utf8FromPath(folder);
    std::string prefix; // the last two folder names and separators, the same for every file here
    bool folderNoted = false;
    for (const auto &name : files) {
      if (!isTemplateFile(name, folderText))
        continue;
      if (!filter.empty() && name.find(filter) == std::string::npos)
        continue;
      // A folder is noted at its first kept template, so folders without a match stay out of the
      // result and the last index in scan.folders is the current folder.
      if (!folderNoted) {
        prefix = relativeTemplatePath(folder, "", separator);
        scan.folders.push_back(folder);
        folderNoted = true;
      }
      scan.names.push_back(name);
      scan.folderOfName.push_back(scan.folders.size() - 1);
      scan.relativePaths.emplace_back(name, prefix + name);
    }
    // Pushed in reverse because the stack is emptied from its end: with "a" and "b" waiting, "a"
    // and all below it are walked before "b".
    for (auto f = folders.rbegin(); f != folders.rend(); ++f)
      pending.push_back(folder / pathFromUtf8(*f));
  }
  return scan;
}
