#pragma once

#include "settings/settingsfile.h"

#include <string>
#include <string_view>
#include <vector>

// Writing the profile file over its previous text so that what the user wrote there by hand stays:
// comments ("#", ";"), blank lines and keys this build does not know, each where it stood. Only the
// lines of the keys the file format defines are written anew; the result is the same format, which
// older builds read as before.

struct SectionToWrite {
  std::string name;
  SettingsEntries entries; // values as stored (escaped)
};

// The text of `sections`, in their order, over `previous` (text that SettingsDocument::parse reads).
// A section keeps the lines of the previous section of its name, or of the one it was renamed from
// (the one at its place whose name is gone); comments directly above a section's header go with it
// (but those that open the file).
// Lines of keys in `ownKeys` (lower case) that a section no longer has are dropped, its new keys go
// after its last key line. A section of the previous text that is not written any more is dropped
// with its lines, and so is "DEFAULT", whose values were read into every section. The lines before
// the first section stay; an empty previous text gets `freshPreamble` instead.
std::string textKeepingHandLines(std::string_view previous, const std::vector<SectionToWrite> &sections,
                                 const std::vector<std::string> &ownKeys, std::string_view freshPreamble);
