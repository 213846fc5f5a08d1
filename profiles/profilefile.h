#pragma once

#include "profiles/profile.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The profiles live in ".orvwstester-profiles.conf" beside the settings file, in the settings file's
// format: one section per profile, named after it. No secret is ever written there.

// The profile file of this home folder.
std::string profilesFilePath(const std::string &homeDir);

// The profiles of a text, in its order; nothing when the text cannot be read as a whole. A key that is
// missing or unreadable gives its default, except "canli": a value that is neither yes nor no counts as
// live, the side where a mistake costs least.
std::optional<std::vector<Profile>> profilesFromText(std::string_view text);

// The whole file text. Throws ProfileError for a name that cannot name a profile, a name that occurs
// twice, or a value that would not read back exactly as it is (blanks around it).
std::string profilesFileText(const std::vector<Profile> &profiles);
// The same written over the previous text of the file (one that profilesFromText reads), keeping the
// comments, blank lines and unknown keys the user wrote there by hand (see keptlines.h).
std::string profilesFileText(const std::vector<Profile> &profiles, std::string_view previousText);

struct ProfilesRead {
  std::vector<Profile> profiles;
  // False when the file exists but could not be read (permissions), or others could have written it or
  // its folder: it must not be replaced then.
  bool usable = true;
  // What went wrong, in English (traces, orvws) and in Turkish (the window); empty when nothing did.
  std::string problem;
  std::string problemTurkish;
  // Where a file that could not be read as profiles was moved, so that nothing of it is lost.
  std::optional<std::string> setAsideFile;
};

// Reads the file; a missing one holds no profiles. A file that is not text in the format is renamed to
// "<name>.damaged-<time>" and reading goes on with no profiles. A file (or folder) that others could
// have written is not read at all (see profilefilesafety.h): unusable, with the problem said.
ProfilesRead readProfilesFile(const std::string &path);

// Replaces the file with these profiles, under its lock: written beside it, then renamed over it; a
// new file is readable by its owner only. Throws ProfileError or std::runtime_error.
void writeProfilesFile(const std::string &path, const std::vector<Profile> &profiles);

// Reads the file, lets change edit the profiles and writes them back, keeping the lines written by
// hand. The lock of the file (filelock.h) is held from the reading to the writing, so that writers at
// the same time, in this process or others, each see the change of the one before. Throws ProfileError
// when the file could not be read (and so must not be replaced), its lock is not had, a profile new to
// the file has a password in its address, or the change throws it; returns what was read, so that a
// caller can report a file that was set aside.
ProfilesRead changeProfilesFile(const std::string &path, const std::function<void(std::vector<Profile> &)> &change);

// The profile of that name in the file. Throws ProfileError when there is none (naming the ones there
// are) or the file cannot be read.
Profile profileNamed(const std::string &path, const std::string &name);
