// orvws-run: the `orvws run` command, started by orvws with the arguments after "run".
#include "cli/commands.h"

int main(int argc, char **argv) { return runCommand(argc - 1, argv + 1); }
