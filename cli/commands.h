#pragma once

#include <filesystem>

// Each command gets the arguments after its name and returns the exit code.
int jsonCommand(int argc, char **argv);
int formatCommand(int argc, char **argv);
int runCommand(int argc, char **argv);
int sampleCommand(const char *argv0, int argc, char **argv);
int tableCommand(int argc, char **argv);
int historyCommand(int argc, char **argv);
int profileCommand(int argc, char **argv);
// Runs orvws-run (beside this program) with the arguments after "run" and gives its exit code;
// with a command ("--history"), orvws-run takes that command instead of run.
int launchRunCommand(const char *argv0, int argc, char **argv, const char *command = nullptr);
// The folder that holds this program.
std::filesystem::path ownFolder(const char *argv0);
