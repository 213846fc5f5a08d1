#pragma once

#include "wsclient/httpreply.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

// What one template of a batch came to.
struct ServiceResult {
  enum class Outcome { Passed, Failed, Error, Skipped };
  std::string name;   // file name
  std::string module; // the module it was sent to
  Outcome outcome = Outcome::Passed;
  // Failed (a check): "code", "time", "http", "reply", "comparison". Error (it could not be run):
  // "request", "transport", "interrupted". Empty otherwise.
  std::string failureKind;
  std::string description; // why it failed or was skipped; may span lines (a comparison's diff)
  std::string code;        // the reply's "code" as text ("200"); empty when there was none
  long httpStatus = 0;     // 0: no HTTP reply
  double seconds = 0;      // the exchange
  std::size_t replyBytes = 0;
  std::optional<std::size_t> records;
  std::optional<PhaseTimes> phases;
};

const char *outcomeWord(ServiceResult::Outcome outcome);

// How many templates came to each outcome.
struct OutcomeCounts {
  std::size_t passed = 0, failed = 0, errors = 0, skipped = 0;
  void add(ServiceResult::Outcome outcome);
};

// A file written in full or not at all: the text goes to a temporary file beside the target, which
// commit() renames over it; a report that was never committed leaves no temporary behind, and a second
// Ctrl-C removes it too. The temporary's name is short whatever the target's, so that a target whose
// name is near the file system's limit can still be written.
class AtomicFile {
public:
  explicit AtomicFile(std::filesystem::path target); // throws std::runtime_error when it cannot be created
  ~AtomicFile();
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;
  std::ofstream &out() { return stream_; }
  void commit(); // throws std::runtime_error
  const std::filesystem::path &target() const { return targetPath_; }
  const std::filesystem::path &temporaryFile() const { return temporaryPath_; }

private:
  std::filesystem::path targetPath_;
  std::filesystem::path temporaryPath_;
  std::ofstream stream_;
  bool committed_ = false;
  int notedPlace_ = -1; // in the list that a second Ctrl-C clears
};

// Writes the whole file atomically; throws std::runtime_error.
void writeFileAtomically(const std::filesystem::path &target, std::string_view content);

// JUnit XML as CI systems read it: one testsuite, one testcase per template. Test cases are written
// to a temporary file as they come, so that memory does not grow with the number of templates; the
// suite's counts go in front when it is finished.
class JunitReport {
public:
  JunitReport(std::filesystem::path target, std::string suiteName);
  void add(const ServiceResult &result);
  void finish(double seconds, const std::string &timestamp);

private:
  AtomicFile body_;
  std::filesystem::path target_;
  std::string suiteName_;
  std::size_t tests_ = 0, failures_ = 0, errors_ = 0, skipped_ = 0;
};

// A JSON object with the batch's address (without user name and password) and start, "runs" (one object per template,
// written as they come) and the counts and seconds of the whole batch.
class JsonReport {
public:
  JsonReport(std::filesystem::path target, const std::string &address, const std::string &timestamp);
  void add(const ServiceResult &result);
  void finish(double seconds);

private:
  AtomicFile file_;
  bool first_ = true;
  OutcomeCounts counts_;
};

// The end of a batch's reports: both finished and let go, and the batch's exit status from its counts
// (stopped on errors or an interrupt, a failed check otherwise on failures); a report that cannot be
// written stops the batch too, said on standard error.
int finishBatchReports(std::optional<JunitReport> &junit, std::optional<JsonReport> &json, double seconds,
                       const std::string &started, const OutcomeCounts &counts, bool interrupted);

// Text made safe for XML 1.0: markup characters escaped, characters XML cannot carry and bytes that are
// not UTF-8 replaced by U+FFFD. Line feeds and tabs stay.
std::string xmlEscaped(std::string_view text);
