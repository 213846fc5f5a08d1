#pragma once

#include <filesystem>
#include <string>

// Each command gets the arguments after its name and returns the exit code.
int jsonCommand(int argc, char **argv);
int formatCommand(int argc, char **argv);
int runCommand(int argc, char **argv);
int sampleCommand(const char *argv0, int argc, char **argv);
// Runs orvws-run (beside this program) with the arguments after "run" and gives its exit code.
int launchRunCommand(const char *argv0, int argc, char **argv);
// The folder that holds this program.
std::filesystem::path ownFolder(const char *argv0);

// Reads standard input whole, as bytes.
std::string readStandardInput();
