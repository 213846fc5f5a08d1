// Template set update: extraction of the downloaded archive with set-aside and restore (libzip).
#include "catalogue/templateupdate.h"

#include "buildconfig.h"
#include "common/timestamp.h"
#include "common/utf8path.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Takes an unsigned char because UTF-8 bytes from 0x80 up would be negative in a signed one and
// count as control characters. The separators are not tested, as safeEntryPath has already cut the
// name at them.
bool isWindowsForbidden(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
}

// "a:b." becomes "a_b". A part made of dots alone comes back empty, and the caller has to drop it.
std::string windowsComponent(std::string part) {
  for (char &c : part)
    if (isWindowsForbidden(static_cast<unsigned char>(c)))
      c = '_';
  while (!part.empty() && part.back() == '.')
    part.pop_back();
  return part;
}

// Covers the ways out by exception: zip_discard frees the archive without writing anything. After
// a successful zip_close the pointer must be released first.
struct ZipCloser {
  void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t *file) const { zip_fclose(file); }
};

bool isSymbolicLink(zip_t *archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
    return false;
  constexpr zip_uint32_t typeMask = 0170000, linkType = 0120000; // Unix st_mode bits
  // The upper 16 bits of the attributes hold the Unix mode only when the entry was made on Unix.
  // The whole type field is compared, since a regular file (0100000) shares a bit with a link
  // (0120000).
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & typeMask) == linkType;
}

// Copies one entry in pieces of up to 64 KiB. The destination's folder must exist, and links on
// the way must already be gone, as opening the stream would follow them. A failure leaves the
// partly written file for the caller to deal with.
void extractFile(zip_t *archive, zip_uint64_t index, const std::string &name, const fs::path &destination,
                 std::uint64_t declaredSize) {
  std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry)
    throw std::runtime_error("Cannot read " + name + " from the archive: " + zip_strerror(archive));
  std::ofstream out(destination, std::ios::binary | std::ios::trunc);
  if (!out)
    throw std::runtime_error("Cannot write " + utf8FromPath(destination));
  std::array<char, 64 * 1024> buffer{};
  std::uint64_t written = 0;
  for (;;) {
    const zip_int64_t count = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (count < 0)
      throw std::runtime_error("Cannot read " + name + " from the archive: " + zip_file_strerror(entry.get()));
    if (count == 0)
      break;
    written += static_cast<std::uint64_t>(count);
    // checkLimits adds up declared sizes, so its total holds only if no entry yields more than it
    // declared. The test comes before the write, so the surplus piece never reaches the disk.
    if (written > declaredSize)
      throw std::runtime_error("The archive entry " + name + " holds more than the " + std::to_string(declaredSize) +
                               " bytes it declares");
    if (!out.write(buffer.data(), static_cast<std::streamsize>(count)))
      throw std::runtime_error("Cannot write " + utf8FromPath(destination));
  }
  // Closing flushes what is still buffered, so a full disk may show up only here; the destructor
  // would swallow that error.
  out.close();
  if (out.fail())
    throw std::runtime_error("Cannot write " + utf8FromPath(destination));
}

// Makes the way to target/relative free of links: a component that is a symbolic link (planted in
// the template folder, pointing anywhere) is removed and, for a folder on the way, made a real folder.
void replaceLinksOnTheWay(const fs::path &target, const fs::path &relative, bool lastIsFolder) {
  // Goes down one component at a time, so that a link is replaced before anything below it is
  // looked at. The target folder itself is not examined. relative must not be empty, as its last
  // component is taken.
  fs::path current = target;
  const auto last = std::prev(relative.end());
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    current /= *part;
    std::error_code error;
    // symlink_status looks at the entry itself and not at what it points to. A component that does
    // not exist yet is no link and is passed over.
    if (!fs::is_symlink(fs::symlink_status(current, error)))
      continue;
    std::cerr << "Replacing the link " << utf8FromPath(current) << " in the template folder\n";
    fs::remove(current);
    // A link in the place of the file itself is just removed; extractFile then creates a real file
    // there.
    if (part != last || lastIsFolder)
      fs::create_directory(current);
  }
}

// Refuses an archive beyond the limits before anything is extracted.
void checkLimits(zip_t *archive, const std::string &archiveName, const ArchiveLimits &limits) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries)
    throw std::runtime_error("The archive " + archiveName + " has " + std::to_string(count) + " entries, more than " +
                             std::to_string(limits.maxEntries));
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    // Both sizes must be present, since the total and the ratio below are worked out from them.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        !(stat.valid & ZIP_STAT_COMP_SIZE))
      throw std::runtime_error("Cannot read the archive " + archiveName + ": " + zip_strerror(archive));
    const std::string name = stat.valid & ZIP_STAT_NAME ? stat.name : "#" + std::to_string(i);
    // total never exceeds maxTotalBytes, so this subtraction cannot wrap, while total + stat.size
    // could overflow for a huge declared size.
    if (stat.size > limits.maxTotalBytes - total)
      throw std::runtime_error("The archive " + archiveName + " expands to more than " +
                               std::to_string(limits.maxTotalBytes >> 20) + " MiB");
    total += stat.size;
    // Zero compressed bytes are handled apart to avoid dividing by zero; an empty entry passes.
    // The division drops the remainder: at a limit of 200, 2009 bytes from 10 still pass and 2010
    // are refused.
    const bool tooDense = stat.comp_size == 0 ? stat.size > 0 : stat.size / stat.comp_size > limits.maxRatio;
    if (tooDense)
      throw std::runtime_error("The archive entry " + name + " expands " + std::to_string(stat.size) + " bytes from " +
                               std::to_string(stat.comp_size) + ", more than " + std::to_string(limits.maxRatio) +
                               " to 1");
  }
}

// Puts the set-aside folder back in place of a half-extracted target; says what went wrong, if anything.
std::string restore(const fs::path &aside, const fs::path &target) {
  // Reports by text instead of throwing, because the caller appends the result to the message of
  // the failure under way. The target must be gone before the rename, which cannot replace a
  // folder with content; if removing it fails, the old set stays where it is.
  std::error_code error;
  fs::remove_all(target, error);
  if (!error)
    fs::rename(aside, target, error);
  if (error)
    return "; the old set could not be put back and stays in " + utf8FromPath(aside) + " (" + error.message() + ")";
  return "; the old set was put back";
}
// Frees the set-aside name. An empty folder there is removed (rename would replace it on POSIX
// only); anything else was left by an update that could not finish and may hold the only copy of
// edited templates, so it moves to the same name with the time appended rather than being deleted.
void clearSetAsideName(const fs::path &aside) {
  std::error_code error;
  // The status of the entry itself is taken, so a link that points nowhere still counts as
  // occupying the name.
  const fs::file_status status = fs::symlink_status(aside, error);
  if (!fs::exists(status))
    return;
  // If the empty folder cannot be removed, control falls through and it is moved away like
  // anything else.
  if (fs::is_directory(status) && fs::is_empty(aside, error) && !error && fs::remove(aside, error))
    return;
  // += appends to the last name without a separator, so the kept folder stays beside the old one
  // and the rename remains within one parent folder.
  const fs::path base = fs::path(aside) += formatTime(std::time(nullptr), "%Y%m%d-%H%M%S", true);
  fs::path kept = base;
  // If the name with the time is taken as well, "-2", "-3" and so on are tried until one is free.
  for (int n = 2; fs::exists(fs::symlink_status(kept, error)); ++n)
    kept = fs::path(base) += "-" + std::to_string(n);
  fs::rename(aside, kept, error);
  if (error)
    throw std::runtime_error("Cannot move the earlier set-aside folder " + utf8FromPath(aside) + " to " +
                             utf8FromPath(kept) + ": " + error.message());
  std::cerr << "An earlier update left " << utf8FromPath(aside) << "; it is kept as " << utf8FromPath(kept) << "\n";
}
} // namespace

fs::path setAsideFolder(const fs::path &target) {
  fs::path folder = target;
  if (!folder.has_filename())
    folder = folder.parent_path(); // "json_files/" names the same folder as "json_files"
  folder += "_tmp_yedek_";
  return folder;
}

std::string safeEntryPath(const std::string &entryName, bool windowsNames) {
  std::string name = entryName;
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // The drive goes under either set of rules: "C:/../a//b.json" becomes "a/b.json".
  if (name.size() >= 2 && isLetter(name[0]) && name[1] == ':')
    name.erase(0, 2);
  const auto isSeparator = [windowsNames](char c) { return c == '/' || (windowsNames && c == '\\'); };

  std::string result;
  size_t start = 0;
  // start may equal the size once, for the empty part after a trailing separator; end + 1 then
  // carries it past the size and ends the loop.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !isSeparator(name[end]))
      ++end;
    std::string part = name.substr(start, end - start);
    start = end + 1;
    // ".." is dropped, not resolved: "a/../b" gives "a/b". With no such component and no leading
    // "/", the result cannot climb out of the folder it is joined to.
    if (part.empty() || part == "." || part == "..")
      continue;
    if (windowsNames) {
      // Runs after the dot test, yet cannot bring "." or ".." back, because trailing dots are
      // stripped.
      part = windowsComponent(std::move(part));
      if (part.empty())
        continue;
    }
    if (!result.empty())
      result += '/';
    result += part;
  }
  return result;
}

void extractArchive(const fs::path &archive, const fs::path &target, bool windowsNames, const ArchiveLimits &limits) {
  const std::string archiveName = utf8FromPath(archive);
  int openError = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(archiveName.c_str(), ZIP_RDONLY, &openError));
  if (!zip) {
    // A failed zip_open returns no archive to ask for a message, so the bare code is turned into
    // text through a temporary error object, which must be released with zip_error_fini.
    zip_error_t error;
    zip_error_init_with_code(&error, openError);
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error("Cannot open the archive " + archiveName + ": " + why);
  }

  checkLimits(zip.get(), archiveName, limits);
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    // libzip guesses the stored encoding and returns the name as UTF-8, which pathFromUtf8 needs.
    const char *rawName = zip_get_name(zip.get(), index, ZIP_FL_ENC_GUESS);
    if (rawName == nullptr)
      throw std::runtime_error("Cannot read the archive " + archiveName + ": " + zip_strerror(zip.get()));
    const std::string name = rawName;
    if (isSymbolicLink(zip.get(), index)) {
      std::cerr << "Skipping the symbolic link " << name << " in the template archive\n";
      continue;
    }
    // Has to be read from the raw name, as safeEntryPath drops the trailing separator that marks a
    // folder.
    const bool isFolder = !name.empty() && (name.back() == '/' || (windowsNames && name.back() == '\\'));
    const std::string relative = safeEntryPath(name, windowsNames);
    // Names such as "/" or "../" leave nothing. For a folder that needs no notice, but a file that
    // is not extracted is reported.
    if (relative.empty()) {
      if (!isFolder)
        std::cerr << "Skipping the archive entry " << name << ": no usable name\n";
      continue;
    }
    const fs::path destination = target / pathFromUtf8(relative);
    // Must come before the folders are created and the file is opened, as both would follow a
    // link.
    replaceLinksOnTheWay(target, pathFromUtf8(relative), isFolder);
    if (isFolder) {
      fs::create_directories(destination);
      continue;
    }
    // An archive need not list a folder before the files in it, or at all.
    fs::create_directories(destination.parent_path());
    zip_stat_t stat;
    zip_stat_index(zip.get(), index, 0, &stat); // read once already by checkLimits
    extractFile(zip.get(), index, name, destination, stat.size);
  }

  // A read-only archive has nothing to write back; closing it only releases it.
  if (zip_close(zip.get()) != 0)
    throw std::runtime_error("Cannot close the archive " + archiveName + ": " + zip_strerror(zip.get()));
  // A successful zip_close has already freed the archive, so the pointer is given up to keep
  // ZipCloser from freeing it twice. After a failed close it is still owned, which lets the
  // message above be read.
  zip.release();
}

void replaceTemplateSet(const fs::path &archive, const fs::path &target, bool extractInPlace,
                        const ArchiveLimits &limits) {
  const fs::path aside = setAsideFolder(target);
  std::error_code error;
  bool setAside = false;
  // On a first update there is no target, so nothing is set aside and a failure has nothing to put
  // back.
  if (!extractInPlace && fs::exists(target, error)) {
    // The name has to be free before the rename, or an earlier set-aside folder would block it or
    // be lost.
    clearSetAsideName(aside);
    fs::rename(target, aside, error);
    if (error)
      throw std::runtime_error("Cannot set " + utf8FromPath(target) + " aside as " + utf8FromPath(aside) + ": " +
                               error.message());
    setAside = true;
  }

  try {
    fs::create_directories(target);
    extractArchive(archive, target, windowsFileNames, limits);
  } catch (const std::exception &failure) {
    // restore runs while the message is being put together, so the one exception tells both why
    // the extraction failed and what became of the old set. With nothing set aside, what was
    // extracted so far stays in target.
    throw std::runtime_error(std::string(failure.what()) + (setAside ? restore(aside, target) : std::string()));
  }

  // remove returns false without an error when the file is already gone, which counts as a failure
  // too. The set-aside folder is still there at this point and stays when this throws.
  if (!fs::remove(archive, error) || error)
    throw std::runtime_error("Cannot delete the downloaded archive " + utf8FromPath(archive) +
                             (error ? ": " + error.message() : std::string()));
  if (fs::exists(aside, error)) {
    fs::remove_all(aside, error);
    if (error)
      throw std::runtime_error("Cannot delete the old template set in " + utf8FromPath(aside) + ": " + error.message());
  }
}

bool templateSetExtractsInPlace() {
#ifdef __APPLE__
  return buildconfig::packagedBuild;
#else
  return false;
#endif
}
