#pragma once

#include <filesystem>

// An installed program's shipped catalogue is read-only; the user works on a copy in their own data
// folder. Makes that copy when it does not exist yet: written beside it first and renamed into place,
// so an interrupted first start leaves no half copy behind. Returns false (with nothing at `copy`)
// when the copy cannot be made.
bool seedUserCatalogue(const std::filesystem::path &shipped, const std::filesystem::path &copy);
