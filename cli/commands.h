#pragma once

#include <string>

// Each command gets the arguments after its name and returns the exit code.
int jsonCommand(int argc, char **argv);
int formatCommand(int argc, char **argv);
int runCommand(int argc, char **argv);

// Reads standard input whole, as bytes.
std::string readStandardInput();
