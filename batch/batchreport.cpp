/*
 * Writes batch results as JUnit XML and as JSON, and turns their counts into an exit status. Both
 * reports build on AtomicFile, which fills a temporary file and renames it over the target on
 * commit. The JSON report streams straight into its file, while the JUnit one collects its cases
 * in a temporary file and copies them behind a header once the totals are known. For either, add
 * is called per result and then finish once; without finish the target is not touched.
 */
#include "batch/batchreport.h"

#include "batch/temporaryfiles.h"
#include "commandline/exitcodes.h"
#include "common/utf8path.h"
#include "common/utf8sequence.h"
#include "common/xmlescape.h"
#include "values/jsonwriter.h"
#include "values/wsvalue.h"
#include "wsclient/secretmask.h"

#include <cstdio>
#include <iostream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

const char *outcomeWord(ServiceResult::Outcome outcome) {
  switch (outcome) {
  case ServiceResult::Outcome::Passed:
    return "passed";
  case ServiceResult::Outcome::Failed:
    return "failed";
  case ServiceResult::Outcome::Error:
    return "error";
  // Leaves the switch so that the final return serves this case and the function has a value on
  // every path.
  case ServiceResult::Outcome::Skipped:
    break;
  }
  return "skipped";
}

void OutcomeCounts::add(ServiceResult::Outcome outcome) {
  switch (outcome) {
  case ServiceResult::Outcome::Passed:
    ++passed;
    break;
  case ServiceResult::Outcome::Failed:
    ++failed;
    break;
  case ServiceResult::Outcome::Error:
    ++errors;
    break;
  case ServiceResult::Outcome::Skipped:
    ++skipped;
    break;
  }
}

AtomicFile::AtomicFile(fs::path target) : targetPath_(std::move(target)) {
  // Eight random hex digits make it unlikely that two runs in one folder share a temporary. The
  // file lies in the target's own folder because a rename may fail across file systems.
  std::random_device random;
  char name[32];
  std::snprintf(name, sizeof name, "orvws-%08x.tmp", static_cast<unsigned>(random()));
  temporaryPath_ = targetPath_.parent_path() / name;
  // Noted before the file is opened, so that there is no moment at which it exists but is not in
  // the list.
  notedPlace_ = noteTemporaryFile(temporaryPath_);
  stream_.open(temporaryPath_, std::ios::binary | std::ios::trunc);
  if (!stream_)
    throw std::runtime_error("cannot write " + utf8FromPath(targetPath_));
}

AtomicFile::~AtomicFile() {
  // Also reached after a failed commit, since committed_ is set last. The error code overload of
  // remove keeps the destructor from throwing.
  if (!committed_) {
    stream_.close();
    std::error_code ec;
    fs::remove(temporaryPath_, ec);
    forgetTemporaryFile(notedPlace_);
  }
}

void AtomicFile::commit() {
  // Flushing first brings out write errors still hidden in the buffer. The state is saved before
  // close so that it speaks for the writing alone.
  stream_.flush();
  const bool written = static_cast<bool>(stream_);
  stream_.close();
  if (!written)
    throw std::runtime_error("cannot write " + utf8FromPath(targetPath_) + " (disk full?)");
  std::error_code ec;
  fs::rename(temporaryPath_, targetPath_, ec);
  if (ec) { // Windows will not rename over an existing file everywhere
    // ec is reused: the second rename overwrites the result of the removal, so that rename alone
    // decides whether the commit succeeded.
    fs::remove(targetPath_, ec);
    fs::rename(temporaryPath_, targetPath_, ec);
  }
  if (ec)
    throw std::runtime_error("cannot write " + utf8FromPath(targetPath_) + ": " + ec.message());
  committed_ = true;
  forgetTemporaryFile(notedPlace_);
}

void writeFileAtomically(const fs::path &target, std::string_view content) {
  AtomicFile file(target);
  // The result needs no check here: a failed write leaves the stream in a failed state, which
  // commit turns into an exception.
  file.out().write(content.data(), static_cast<std::streamsize>(content.size()));
  file.commit();
}

std::string xmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = p[i];
    // ASCII is handled byte by byte. Control characters other than line feed and tab, carriage
    // return and DEL included, become U+FFFD, written as its three UTF-8 bytes.
    if (b < 0x80) {
      if (const char *entity = xmlEntity(static_cast<char>(b)))
        out += entity;
      else if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F)
        out += "\xEF\xBF\xBD";
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    int length = 0;
    // Surrogates, such as ED A0 80 for U+D800, and the code points U+FFFE and U+FFFF are tested
    // apart from the sequence check, because XML 1.0 forbids them even when the byte pattern looks
    // well formed.
    const bool surrogate = b == 0xED && i + 1 < text.size() && p[i + 1] >= 0xA0;
    const bool nonCharacter = b == 0xEF && i + 2 < text.size() && p[i + 1] == 0xBF && p[i + 2] >= 0xBE;
    if (checkUtf8Sequence(p + i, text.size() - i, length) != Utf8Fault::None || surrogate || nonCharacter) {
      out += "\xEF\xBF\xBD";
      // One replacement stands for a whole three-byte surrogate or noncharacter. After other
      // faults just one byte is skipped, so that reading resumes at the next possible lead byte.
      i += (surrogate || nonCharacter) ? 3 : 1;
      continue;
    }
    out.append(text.substr(i, static_cast<std::size_t>(length)));
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// The body is never committed, so no file ending in .cases appears; that name only sets the folder
// and the text of an error. body_ is declared before target_ and so is initialised first, while
// targetFile still holds its path.
JunitReport::JunitReport(fs::path targetFile, std::string name)
    : body_(fs::path(targetFile) += ".cases"), target_(std::move(targetFile)), suiteName_(std::move(name)) {}

void JunitReport::add(const ServiceResult &result) {
  ++tests_;
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", result.seconds);
  std::ofstream &out = body_.out();
  out << "  <testcase name=\"" << xmlEscaped(result.name) << "\" classname=\"" << xmlEscaped(result.module)
      << "\" time=\"" << time << "\"";
  // Without a line feed, find returns npos and substr takes the whole text. The message attribute
  // gets this line alone; failures and errors carry the full description as element text.
  const std::string firstLine = result.description.substr(0, result.description.find('\n'));
  switch (result.outcome) {
  case ServiceResult::Outcome::Passed:
    out << "/>\n";
    return;
  case ServiceResult::Outcome::Skipped:
    ++skipped_;
    out << ">\n    <skipped message=\"" << xmlEscaped(firstLine) << "\"/>\n  </testcase>\n";
    return;
  case ServiceResult::Outcome::Failed:
    ++failures_;
    out << ">\n    <failure type=\"" << xmlEscaped(result.failureKind) << "\" message=\"" << xmlEscaped(firstLine)
        << "\">" << xmlEscaped(result.description) << "</failure>\n  </testcase>\n";
    return;
  case ServiceResult::Outcome::Error:
    ++errors_;
    out << ">\n    <error type=\"" << xmlEscaped(result.failureKind) << "\" message=\"" << xmlEscaped(firstLine)
        << "\">" << xmlEscaped(result.description) << "</error>\n  </testcase>\n";
    return;
  }
}

void JunitReport::finish(double seconds, const std::string &timestamp) {
  // Checked before the report is created, so that a case lost to a full disk stops the report
  // instead of leaving it short. Closing then completes the file that is read back below.
  body_.out().flush();
  if (!body_.out())
    throw std::runtime_error("cannot write " + utf8FromPath(target_) + " (disk full?)");
  body_.out().close();
  AtomicFile file(target_);
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", seconds);
  std::ofstream &out = file.out();
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<testsuite name=\"" << xmlEscaped(suiteName_) << "\" tests=\"" << tests_ << "\" failures=\"" << failures_
      << "\" errors=\"" << errors_ << "\" skipped=\"" << skipped_ << "\" time=\"" << time << "\" timestamp=\""
      << xmlEscaped(timestamp) << "\">\n";
  // The cases were written to a temporary file beside the report; copy them behind the header.
  if (tests_ > 0) {
    // Read only when there are cases: inserting an empty stream buffer sets failbit on the output,
    // and commit would then report an unwritten file.
    std::ifstream cases(body_.temporaryFile(), std::ios::binary);
    out << cases.rdbuf();
  }
  out << "</testsuite>\n";
  // A copy that failed on the output side shows in the stream state and makes this throw, leaving
  // an earlier report in place.
  file.commit();
}

namespace {
WsValue textValue(const std::string &text) { return WsValue::textUtf8(text); }

// Builds the entry for one run. Each key is appended even when there is nothing to tell, with a
// default WsValue in its place, so that readers meet the same members in every run.
WsValue runObject(const ServiceResult &result) {
  WsValue run = WsValue::object();
  run.appendMember(textValue("service"), textValue(result.name));
  run.appendMember(textValue("module"), textValue(result.module));
  run.appendMember(textValue("outcome"), textValue(outcomeWord(result.outcome)));
  run.appendMember(textValue("failure"), result.failureKind.empty() ? WsValue() : textValue(result.failureKind));
  run.appendMember(textValue("description"), result.description.empty() ? WsValue() : textValue(result.description));
  run.appendMember(textValue("code"), result.code.empty() ? WsValue() : textValue(result.code));
  // Zero means that no reply came, so it is not written as if it were a status.
  run.appendMember(textValue("httpStatus"), result.httpStatus == 0 ? WsValue() : WsValue::integer(result.httpStatus));
  run.appendMember(textValue("seconds"), WsValue::floating(result.seconds));
  run.appendMember(textValue("replyBytes"), WsValue::integer(static_cast<long long>(result.replyBytes)));
  run.appendMember(textValue("records"),
                   result.records ? WsValue::integer(static_cast<long long>(*result.records)) : WsValue());
  // Stays a default value when no times were measured; otherwise it becomes an object with one
  // number per phase.
  WsValue phases;
  if (result.phases) {
    phases = WsValue::object();
    const PhaseTimes &t = *result.phases;
    const std::pair<const char *, double> parts[] = {
        {"dns", t.dns},         {"connect", t.connect},     {"tls", t.tls},
        {"request", t.request}, {"firstByte", t.firstByte}, {"transfer", t.transfer},
        {"total", t.total}};
    for (const auto &[name, seconds] : parts)
      phases.appendMember(textValue(name), WsValue::floating(seconds));
  }
  run.appendMember(textValue("phases"), std::move(phases));
  return run;
}
} // namespace

JsonReport::JsonReport(fs::path target, const std::string &address, const std::string &timestamp)
    : file_(std::move(target)) {
  // Leaves the runs array open; the file is not valid JSON until finish closes both the array and
  // the object.
  file_.out() << "{\"address\": " << writeJson(textValue(addressWithoutUserInfo(address)))
              << ", \"started\": " << writeJson(textValue(timestamp)) << ", \"runs\": [";
}

void JsonReport::add(const ServiceResult &result) {
  counts_.add(result.outcome);
  // The separator goes before each entry rather than after it, so no trailing comma has to be
  // taken back when the batch ends.
  file_.out() << (first_ ? "\n  " : ",\n  ") << writeJson(runObject(result));
  first_ = false;
}

void JsonReport::finish(double seconds) {
  // With no runs the bracket closes at once, giving an empty array. The counts come last because
  // they are known only after the final add.
  file_.out() << (first_ ? "]" : "\n]") << ", \"passed\": " << counts_.passed << ", \"failed\": " << counts_.failed
              << ", \"errors\": " << counts_.errors << ", \"skipped\": " << counts_.skipped
              << ", \"seconds\": " << shortestDouble(seconds) << "}\n";
  file_.commit();
}

int finishBatchReports(std::optional<JunitReport> &junit, std::optional<JsonReport> &json, double seconds,
                       const std::string &started, const OutcomeCounts &counts, bool interrupted) {
  // Errors and interrupts outrank failed checks: one error beside three failures gives stopped,
  // and so does an interrupted batch in which everything passed.
  int status = counts.errors > 0 || interrupted ? exitcode::stopped
               : counts.failed > 0              ? exitcode::checkFailed
                                                : exitcode::success;
  // Exceptions derived from std::exception end here: a report that cannot be written turns even a
  // successful status into stopped.
  try {
    if (junit)
      junit->finish(seconds, started);
    if (json)
      json->finish(seconds);
  } catch (const std::exception &failure) {
    std::cerr << "orvws run: " << failure.what() << "\n";
    status = exitcode::stopped;
  }
  junit.reset(); // its list of test cases goes with it
  json.reset();
  return status;
}
