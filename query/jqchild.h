#pragma once

#include <cstdint>
#include <string_view>

// The child side of queries: libjq reads the input once, then takes each program that comes (a mode
// byte, a 64-bit length in the machine's byte order, then its bytes) and compiles it, and in the run
// mode runs it; every result goes back as JSON. Each frame is one tag byte, a 64-bit length and that
// many bytes; the last frame of a program is done or one of the errors.
namespace jqmode {
inline constexpr char run = 'r';
inline constexpr char compileOnly = 'c';
} // namespace jqmode

namespace jqframe {
inline constexpr char result = 'R';         // a result as JSON
inline constexpr char compileError = 'C';   // jq's compile message
inline constexpr char modulesRefused = 'U'; // the program names a module; jq was not asked to compile it
inline constexpr char runtimeError = 'E';   // jq's error; no results follow
inline constexpr char inputError = 'I';     // jq could not read the input
inline constexpr char outOfMemory = 'M';    // the child ends after it
inline constexpr char done = 'D';           // the last frame of a finished evaluation
} // namespace jqframe

// Runs in the forked child and ends it when commandFd is closed; writes to resultFd only (standard
// error goes nowhere, so nothing of jq's reaches the caller's terminal). Before it reads the input the
// child is sealed (no core dump, no environment) and its memory bounded to memoryLimit bytes of its
// own (0: unbounded).
[[noreturn]] void runJqServer(int commandFd, int resultFd, std::string_view input, std::uint64_t memoryLimit);
