#pragma once

#include <string>

// Each command gets the arguments after its name and returns the exit code.
int jsonCommand(int argc, char **argv);
int formatCommand(int argc, char **argv);
int runCommand(int argc, char **argv);
// Runs orvws-run (beside this program) with the arguments after "run" and gives its exit code.
int launchRunCommand(const char *argv0, int argc, char **argv);

// Reads standard input whole, as bytes.
std::string readStandardInput();
