/*
 * Prints a batch's result lines and, on a terminal, keeps one progress line below them. starting
 * draws that line without a line feed; line and finish wipe it first through clear, which uses
 * shown_ to know whether there is one.
 */
#include "batch/progress.h"

#include "common/printable.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {
std::size_t terminalWidth(std::FILE *stream) {
#ifndef _WIN32
  winsize size{};
  // A failed call or a width of 20 or less falls back to 80, so the caller can subtract one column
  // without wrapping below zero.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
    return size.ws_col;
#else
  (void)stream;
#endif
  return 80;
}

// The first maxChars characters of a UTF-8 text.
std::string firstCharacters(const std::string &text, std::size_t maxChars) {
  std::size_t chars = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls before a
  // lead byte and never splits a character.
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == maxChars)
      return text.substr(0, i);
  return text;
}
} // namespace

bool BatchProgress::isTerminal(std::FILE *stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

BatchProgress::BatchProgress(std::FILE *s, bool t, std::size_t n) : stream_(s), terminal_(t), total_(n) {}

void BatchProgress::clear() {
  if (terminal_ && shown_)
    std::fputs("\r\x1b[K", stream_);
  shown_ = false;
}

void BatchProgress::starting(std::size_t done, const std::string &name) {
  if (!terminal_)
    return;
  clear();
  std::string text = "[" + std::to_string(done + 1) + "/" + std::to_string(total_) + "] ";
  std::string left;
  if (done > 0) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The mean time so far times the templates left: 3 of 10 done after 30 s gives 10 * 7 = 70 s,
    // shown as "about 2 min left".
    const double remaining = elapsed / static_cast<double>(done) * static_cast<double>(total_ - done);
    char buffer[64];
    if (remaining < 60)
      std::snprintf(buffer, sizeof buffer, "  about %.0f s left", remaining + 0.5);
    else
      std::snprintf(buffer, sizeof buffer, "  about %.0f min left", remaining / 60 + 0.5);
    left = buffer;
  }
  // One line that never wraps, or the redraw would leave its head behind.
  const std::size_t width = terminalWidth(stream_) - 1;
  const std::size_t room = width > text.size() + left.size() ? width - text.size() - left.size() : 0;
  text += firstCharacters(printableText(name, room), room) + left;
  std::fputs(text.c_str(), stream_);
  std::fflush(stream_);
  shown_ = true;
}

void BatchProgress::line(const std::string &text) {
  clear();
  std::fputs(text.c_str(), stream_);
  std::fputc('\n', stream_);
  std::fflush(stream_);
}

void BatchProgress::finish() {
  clear();
  std::fflush(stream_);
}

std::string printableLines(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    // On the last line end is npos, and substr shortens the oversized count to what remains.
    out += printableText(text.substr(start, end - start), std::string_view::npos);
    if (end == std::string_view::npos)
      return out;
    out += '\n';
    start = end + 1;
  }
}
