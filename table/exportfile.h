#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Told how many of the rows are written; returns false to stop the export.
using ExportProgress = std::function<bool(std::size_t done, std::size_t total)>;

struct ExportOutcome {
  bool cancelled = false;   // stopped on request; no file was written
  std::size_t rows = 0;     // rows written (the header aside)
  std::size_t cutCells = 0; // texts cut to a spreadsheet cell's limit
  // CSV for a spreadsheet: the columns with texts that it reads as numbers and so changes (codes
  // with leading zeros, digits beyond its 15), in the table's order.
  std::vector<std::string> numberColumns;
};

// A file that exists and that its owner may not write (no write permission, or read-only on
// Windows): an export asks before it replaces one.
bool isReadOnlyFile(const std::filesystem::path &file);

// A file written under a temporary name beside its target and put in its place by commit(), so that a
// failed or stopped export never leaves half a file, nor destroys the one it would replace. Removed
// when dropped uncommitted. The temporary name is the target's with a suffix, cut where the two would
// be longer than a file name may be. A read-only file at the target is refused (WsFailure) unless replaceReadOnly.
class PendingFile {
public:
  explicit PendingFile(const std::filesystem::path &target, bool replaceReadOnly = false);
  ~PendingFile();
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;

  const std::filesystem::path &path() const { return temporary_; }
  // Throws WsFailure when the file cannot take its place.
  void commit();

private:
  std::filesystem::path target_, temporary_;
  bool committed_ = false;
};

// The failure for a file that cannot be written, in English and Turkish.
[[noreturn]] void throwWriteFailure(const std::filesystem::path &file, const std::string &why);
