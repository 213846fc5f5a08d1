#include "catalogue/scan.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

bool endsWith(const std::string &text, const std::string &suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isTemplateFile(const std::string &name, const std::string &folderPath) {
  return endsWith(name, ".json") && name.rfind("tsifm", 0) != 0 && !endsWith(folderPath, "shy_detail_services");
}

std::string relativeTemplatePath(const fs::path &folder, const std::string &name, char separator) {
  std::vector<std::string> parts;
  for (const auto &part : folder) {
    const std::string text = part.string();
    if (!text.empty() && part != folder.root_name() && part != folder.root_directory())
      parts.push_back(text);
  }
  std::string result;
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
  return name.substr(0, name.find('_'));
}

CatalogueScan scanCatalogue(const fs::path &root, const std::string &filter, char separator) {
  CatalogueScan scan;
  std::error_code ec;
  if (!fs::is_directory(root, ec))
    return scan;

  // Depth-first and top-down, each folder's entries in name order so that the walk is repeatable.
  std::vector<fs::path> pending{root};
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec)
      continue;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec)
        break;
      const fs::directory_entry &entry = *it;
      std::error_code typeError;
      if (entry.is_directory(typeError)) {
        if (!entry.is_symlink(typeError))
          folders.push_back(entry.path());
      } else {
        files.push_back(entry.path());
      }
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    const std::string folderText = folder.string();
    for (const auto &file : files) {
      const std::string name = file.filename().string();
      if (!isTemplateFile(name, folderText))
        continue;
      if (!filter.empty() && name.find(filter) == std::string::npos)
        continue;
      scan.names.push_back(name);
      scan.relativePaths.emplace_back(name, relativeTemplatePath(folder, name, separator));
    }
    for (auto f = folders.rbegin(); f != folders.rend(); ++f)
      pending.push_back(*f);
  }
  return scan;
}
