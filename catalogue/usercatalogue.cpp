/*
 * Copies the shipped tree under a sibling name ending in ".new", adds the owner's write permission
 * to its entries and renames it to the final name; if an error stands at the end, the partial tree
 * is removed.
 */
#include "catalogue/usercatalogue.h"

namespace fs = std::filesystem;

bool seedUserCatalogue(const fs::path &shipped, const fs::path &copy) {
  std::error_code error;
  // A link at this name counts as an existing copy even when it points nowhere.
  if (fs::exists(fs::symlink_status(copy, error)))
    return true;
  fs::create_directories(copy.parent_path(), error);
  fs::path partial = copy;
  partial += ".new";
  // Clears what an interrupted earlier run may have left, so the copy starts from nothing.
  fs::remove_all(partial, error);
  fs::copy(shipped, partial, fs::copy_options::recursive, error);
  if (!error) {
    // Shipped files are read-only; the copy is the user's to edit and update.
    for (auto it = fs::recursive_directory_iterator(partial, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, error);
  }
  if (!error)
    fs::rename(partial, copy, error);
  if (error) {
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    return false;
  }
  return true;
}
