#pragma once

#include <filesystem>
#include <string>
#include <utility>

// The template a SERVICE argument names, and its relative path as the window's catalogue gives it:
// a path to a template file, or a template file name of the catalogue under root (the one met last
// when the walk meets it twice, as in the window). A file outside the catalogue takes its module from
// the first three letters of its name; a module code given replaces the module of either. Throws
// std::runtime_error when there is none.
std::pair<std::filesystem::path, std::string>
locateTemplate(const std::string &service, const std::filesystem::path &root, const std::string &module = {});

// The catalogue a program in exeDir uses when none is given: json_files beside it; installed (data
// under ../share), the user's copy that the window made in their data folder, else the shipped one.
std::filesystem::path defaultCatalogue(const std::filesystem::path &exeDir);

// The whole file as bytes. Throws std::runtime_error when it cannot be read.
std::string readWholeFile(const std::filesystem::path &path);
