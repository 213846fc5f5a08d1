// orvws run: runs a template against a server.
#include "cli/commands.h"

#include <cstdio>

int runCommand(int, char **) {
  std::fputs("orvws run: not available yet\n", stderr);
  return 2;
}
