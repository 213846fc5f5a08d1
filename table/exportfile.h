#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

// Told how many of the rows are written; returns false to stop the export.
using ExportProgress = std::function<bool(std::size_t done, std::size_t total)>;

struct ExportOutcome {
  bool cancelled = false;   // stopped on request; no file was written
  std::size_t rows = 0;     // rows written (the header aside)
  std::size_t cutCells = 0; // texts cut to a spreadsheet cell's limit
};

// A file written under a temporary name beside its target and put in its place by commit(), so that a
// failed or stopped export never leaves half a file, nor destroys the one it would replace. Removed
// when dropped uncommitted.
class PendingFile {
public:
  explicit PendingFile(const std::filesystem::path &target);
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
