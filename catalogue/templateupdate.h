#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#ifdef _WIN32
inline constexpr bool windowsFileNames = true;
#else
inline constexpr bool windowsFileNames = false;
#endif

// The folder an old template set waits in during an update: target with "_tmp_yedek_" appended to
// its last name.
std::filesystem::path setAsideFolder(const std::filesystem::path &target);

// Where an archive entry lands below the extraction folder: its name split at "/" (and "\" under
// Windows rules), a leading drive ("C:") dropped, empty, "." and ".." components dropped; under
// Windows rules characters Windows forbids become "_" and trailing dots go. The components are
// joined with "/"; an empty text when nothing of the name remains. Texts are UTF-8.
std::string safeEntryPath(const std::string &entryName, bool windowsNames = windowsFileNames);

// What an archive may hold before it counts as a bomb: entries, bytes after decompression in all,
// and bytes after decompression per compressed byte of one entry.
struct ArchiveLimits {
  std::uint64_t maxEntries = 10000;
  std::uint64_t maxTotalBytes = std::uint64_t{256} << 20;
  std::uint64_t maxRatio = 200;
};

// Extracts every entry of the zip archive into target (which must exist), overwriting files of the
// same names and never writing outside target: a link met on the way (a folder or file of target that
// is a symbolic link) is replaced itself, never written through. Directory entries create folders;
// symbolic links in the archive are skipped with a line on standard error, as a link could point
// anywhere. An archive beyond the limits is refused before anything is written, and an entry that
// decompresses to more than it declared stops the extraction. Throws std::runtime_error.
void extractArchive(const std::filesystem::path &archive, const std::filesystem::path &target,
                    bool windowsNames = windowsFileNames, const ArchiveLimits &limits = {});

// Replaces the template set in target by the archive's content, then deletes the archive.
// The old set is first set aside (setAsideFolder) and put back when the extraction fails; after a
// complete extraction the set-aside folder is deleted. Whatever an earlier, unfinished update left at
// the set-aside name (other than an empty folder) is kept under that name with the UTC time appended
// ("json_files_tmp_yedek_20261215-201900"). With extractInPlace the archive is extracted
// over target instead, with nothing set aside. Throws std::runtime_error with a one-line
// description of the failure.
void replaceTemplateSet(const std::filesystem::path &archive, const std::filesystem::path &target, bool extractInPlace,
                        const ArchiveLimits &limits = {});

// True in a packaged build on macOS, whose template set is extracted in place.
bool templateSetExtractsInPlace();
