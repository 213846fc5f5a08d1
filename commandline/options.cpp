/*
 * Reads command-line arguments one at a time and turns faults in them into UsageError. A caller
 * offers the current argument to flag and value, which leave the position alone when the name does
 * not match, and last to positional, which takes it or throws. The three share the position and
 * the mark that "--" was seen, so their order within the caller's loop matters. The number
 * functions then check an option's text and return it converted.
 */
#include "commandline/options.h"

#include <charconv>
#include <cmath>
#include <cstring>

// Only the first "--" is skipped; a later one is an ordinary positional argument.
void Arguments::skipEndOfOptions() {
  if (!optionsEnded_ && next_ < items_.size() && items_[next_] == "--") {
    optionsEnded_ = true;
    ++next_;
  }
}

bool Arguments::flag(const char *name) {
  skipEndOfOptions();
  if (optionsEnded_ || done())
    return false;
  const std::string &arg = items_[next_];
  const std::size_t length = std::strlen(name);
  if (arg == name) {
    ++next_;
    return true;
  }
  // The character after the name decides: "--strict=1" is a fault, while "--strictly" is merely
  // another option and gives false.
  if (arg.size() > length && arg.compare(0, length, name) == 0 && arg[length] == '=')
    throw UsageError(std::string(name) + " takes no value");
  return false;
}

// The next argument is taken as it stands, even if it begins with a dash. In "--firm=1" the name
// has 6 characters, so the value starts at 7; "--firm=" gives an empty text, which differs from no
// match.
std::optional<std::string> Arguments::value(const char *name) {
  skipEndOfOptions();
  if (optionsEnded_ || done())
    return std::nullopt;
  const std::string &arg = items_[next_];
  const std::size_t length = std::strlen(name);
  if (arg == name) {
    if (next_ + 1 >= items_.size())
      throw UsageError(std::string(name) + " needs a value");
    next_ += 2;
    return items_[next_ - 1];
  }
  if (arg.size() > length && arg.compare(0, length, name) == 0 && arg[length] == '=') {
    ++next_;
    return arg.substr(length + 1);
  }
  return std::nullopt;
}

std::string Arguments::positional() {
  skipEndOfOptions();
  if (done())
    throw UsageError("an argument is missing");
  const std::string &arg = items_[next_];
  // A lone "-" passes as positional. The message stops at the equals sign, so "--foo=1" is
  // reported as "--foo".
  if (!optionsEnded_ && arg.size() > 1 && arg[0] == '-')
    throw UsageError("unknown option " + arg.substr(0, arg.find('=')));
  ++next_;
  return arg;
}

// Runs apart from Arguments and knows nothing of option values, so a "--help" standing as an
// option's value counts too.
bool asksForHelp(int argc, char **argv) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0)
      return false;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
      return true;
  }
  return false;
}

int wholeNumberOption(const std::string &option, const std::string &text, int min, int max) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops at the first character that does not fit, so end must be the end of the text:
  // "12x" is refused. A number too large for int comes back as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < min || number > max)
    throw UsageError(option + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  return number;
}

double secondsOption(const std::string &option, const std::string &text) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars also reads "inf" and "nan", and a nan would pass the comparison with 0, hence
  // isfinite.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
      seconds <= 0)
    throw UsageError(option + " needs a number of seconds above 0");
  return seconds;
}

// Differs from secondsOption only in letting 0 through.
double limitSecondsOption(const std::string &option, const std::string &text) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
      seconds < 0)
    throw UsageError(option + " needs a number of seconds (0 for no limit)");
  return seconds;
}
