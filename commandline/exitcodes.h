#pragma once

// Exit codes of every orvws command.
namespace exitcode {
inline constexpr int success = 0;     // everything done, every check passed
inline constexpr int checkFailed = 1; // a check or comparison failed, or the input could not be read
inline constexpr int stopped = 2;     // a failure stopped the work: transport, login, settings, unwritable value
inline constexpr int usage = 64;      // wrong usage
} // namespace exitcode

// The exit code lines every --help ends with; commands add their own cases before it.
inline constexpr const char *kExitCodeTable =
    "  0   success: everything was done and every check passed\n"
    "  1   a check or comparison failed, or the input could not be read\n"
    "  2   a failure stopped the work (transport, refused login, settings, a value that cannot be\n"
    "      written as JSON, an interruption)\n"
    "  64  wrong usage\n";
