#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// What one walk of the template folder found.
struct CatalogueScan {
  std::vector<std::string> names;                                 // file names, in walk order
  std::vector<std::pair<std::string, std::string>> relativePaths; // name -> relative path, in walk order
  std::vector<std::filesystem::path> folders;                     // the folders that hold templates, in walk order
  std::vector<std::size_t> folderOfName;                          // for each name, its folder in folders
};

// Walks root (made with pathFromUtf8 or from a wide name, never from narrow text) top-down (links to folders are not
// followed, unreadable folders are skipped) and keeps the templates whose file name contains filter. A missing root
// gives an empty result.
CatalogueScan scanCatalogue(const std::filesystem::path &root, const std::string &filter,
                            char separator = std::filesystem::path::preferred_separator);

// True when a file of this name in a folder of this path belongs to the catalogue.
bool isTemplateFile(const std::string &name, const std::string &folderPath);

// The last two folder names above the file and its name, joined with separator.
std::string relativeTemplatePath(const std::filesystem::path &folder, const std::string &name, char separator);

// The module a file name is listed under.
std::string moduleOfName(const std::string &name);

bool endsWith(const std::string &text, const std::string &suffix);
