// orvws: the command-line side of the tool, for scripts.
#include "buildconfig.h"
#include "cli/commands.h"
#include "commandline/exitcodes.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The text starts as a std::string because two character pointers cannot be added; that is what
// lets kExitCodeTable be joined on with +.
const std::string kHelp =
    std::string("Usage: orvws COMMAND [--help]\n"
                "\n"
                "Commands:\n"
                "  json     read request notation (UTF-8) from standard input and write it as JSON\n"
                "  format   read a JSON reply from standard input and write its readable layout (or the\n"
                "           results of a jq program over it: --query)\n"
                "  run      run a template against a server (see orvws run --help)\n"
                "  sample   write a client program that sends a template (see orvws sample --help)\n"
                "  history  list, show and compare recorded runs (see orvws history --help)\n"
                "  table    write the records of a reply as a table, CSV or XLSX (see orvws table --help)\n"
                "  profile  list, show, add and remove server profiles (see orvws profile --help)\n"
                "\n"
                "Options:\n"
                "  --help     show this help, or a command's help after the command\n"
                "  --version  print the version\n"
                "\n"
                "Options take their value as the next argument or after \"=\" (--firm=1).\n"
                "\n"
                "Exit codes (the same for every command):\n") +
    kExitCodeTable;

} // namespace

// Picks the command by its first word alone and hands on what follows. Both counts move by two,
// past the program's name and the command, so "orvws json --strict" reaches jsonCommand as argc 1
// with argv[0] "--strict". What the command returns becomes the exit code.
int main(int argc, char **argv) {
  // Without a command the help goes to standard error with code 64, so a script that captures
  // standard output gets nothing it could take for a result. Help that was asked for goes to
  // standard output with code 0.
  if (argc < 2) {
    std::fputs(kHelp.c_str(), stderr);
    return exitcode::usage;
  }
  std::string command = argv[1];
  // Only the first argument is compared here: "orvws format --help" goes on to formatCommand,
  // which answers it itself.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp.c_str(), stdout);
    return exitcode::success;
  }
  if (command == "--version") {
    std::printf("orvws %s\n", buildconfig::VERSION);
    return 0;
  }
  if (command == "json")
    return jsonCommand(argc - 2, argv + 2);
  if (command == "format")
    return formatCommand(argc - 2, argv + 2);
#ifndef ORVWS_ONLY_VALUES
  // With ORVWS_ONLY_VALUES defined these two branches are not compiled, and the words sample and
  // table end as unknown commands with code 64.
  if (command == "sample")
    return sampleCommand(argv[0], argc - 2, argv + 2);
  if (command == "table")
    return tableCommand(argc - 2, argv + 2);
#endif
  if (command == "run")
    return launchRunCommand(argv[0], argc - 2, argv + 2);
  // The marker goes in front of the user's arguments: "orvws history list" starts orvws-run with
  // "--history list". Its main compares the first argument with the marker and would take the
  // arguments as those of run without it, so both sides must spell it alike.
  if (command == "history")
    return launchRunCommand(argv[0], argc - 2, argv + 2, "--history");
  if (command == "profile")
    return launchRunCommand(argv[0], argc - 2, argv + 2, "--profile-command");
  std::fprintf(stderr, "orvws: unknown command '%s'\n\n", argv[1]);
  std::fputs(kHelp.c_str(), stderr);
  return exitcode::usage;
}
