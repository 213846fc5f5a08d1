#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// What a batch prints on standard error while it runs: result lines, and on a terminal a progress line
// under them (count, current template, estimated time left) that is redrawn in place. Off a terminal
// (a CI log, a file) only the result lines are written.
class BatchProgress {
public:
  BatchProgress(std::FILE *stream, bool terminal, std::size_t total);
  // The next template starts; done templates so far give the estimate.
  void starting(std::size_t done, const std::string &name);
  // A whole line (result, note) above the progress line.
  void line(const std::string &text);
  // Removes the progress line.
  void finish();

  // True when the stream is a terminal.
  static bool isTerminal(std::FILE *stream);

private:
  void clear();
  std::FILE *stream_;
  bool terminal_;
  std::size_t total_;
  bool shown_ = false;
  std::string current_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A text of several lines (a failure with a diff below it) made printable line by line: the line
// feeds stay, every other control character is escaped.
std::string printableLines(std::string_view text);
