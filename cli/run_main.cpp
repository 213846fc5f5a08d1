// orvws-run: the `orvws run` command, started by orvws with the arguments after "run", and
// `orvws history`, started with "--history" and the arguments after "history", and `orvws profile`,
// started with "--profile-command".
#include "cli/commands.h"

#include <QCoreApplication>

#include <cstring>

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--history") == 0) {
    QCoreApplication app(argc, argv); // for the user's data folder
    return historyCommand(argc - 2, argv + 2);
  }
  if (argc > 1 && std::strcmp(argv[1], "--profile-command") == 0)
    return profileCommand(argc - 2, argv + 2);
  return runCommand(argc - 1, argv + 1);
}
