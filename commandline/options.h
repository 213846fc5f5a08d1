#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A fault in the command line; the command prints it with its usage and exits with 64.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Walks a command's arguments. Options take their value either as the next argument ("--firm 1") or
// after an equals sign ("--firm=1"); "--" ends the options, so that a SERVICE may start with "--".
//
//   Arguments args(argc, argv);
//   while (!args.done())
//     if (auto v = args.value("--firm")) firm = *v;
//     else if (args.flag("--timing")) timing = true;
//     else positional.push_back(args.positional()); // throws on an unknown option
class Arguments {
public:
  Arguments(int argc, char **argv) : items_(argv, argv + argc) {}
  explicit Arguments(std::vector<std::string> arguments) : items_(std::move(arguments)) {}

  bool done() const { return next_ >= items_.size(); }
  // The current argument is the option name with no value: consumes it. "--name=x" is a usage fault.
  bool flag(const char *name);
  // The current argument is the option name: consumes it and its value.
  std::optional<std::string> value(const char *name);
  // The current argument, which must not be an option (unless after "--"): consumes it.
  std::string positional();

private:
  std::vector<std::string> items_;
  std::size_t next_ = 0;
  bool optionsEnded_ = false;
  void skipEndOfOptions();
};

// True when an argument asks for help ("--help" or "-h") before any "--".
bool asksForHelp(int argc, char **argv);

// A whole number from min to max, or a usage fault naming the option.
int wholeNumberOption(const std::string &option, const std::string &text, int min, int max);
// A number of seconds above zero, or a usage fault naming the option.
double secondsOption(const std::string &option, const std::string &text);
// A limit in seconds: above zero, or 0 for none; else a usage fault naming the option.
double limitSecondsOption(const std::string &option, const std::string &text);
