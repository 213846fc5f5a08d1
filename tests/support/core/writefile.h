#pragma once

#include <filesystem>
#include <string_view>

// Writes a whole file for a test, making its folders first; false when a folder or any byte of it
// cannot be written. Without Qt, so that the file test built for Windows has it too; testfolders.h has
// it for Qt's paths and bytes.
bool writeFile(const std::filesystem::path &file, std::string_view bytes);
