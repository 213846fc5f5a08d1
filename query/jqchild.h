#pragma once

#include <cstdint>
#include <string_view>

// The child side of queries: libjq reads the input once, then compiles and runs each program that
// comes (a 64-bit length in the machine's byte order, then its bytes); every result goes back as JSON.
// Each frame is one tag byte, a 64-bit length and that many bytes; the last frame of a program is
// done or one of the errors.
namespace jqframe {
inline constexpr char result = 'R';       // a result as JSON
inline constexpr char compileError = 'C'; // jq's compile message
inline constexpr char runtimeError = 'E'; // jq's error; no results follow
inline constexpr char inputError = 'I';   // jq could not read the input
inline constexpr char outOfMemory = 'M';  // the child ends after it
inline constexpr char done = 'D';         // the last frame of a finished evaluation
} // namespace jqframe

// Runs in the forked child and ends it when commandFd is closed; writes to resultFd only (standard
// error goes nowhere, so nothing of jq's reaches the caller's terminal).
[[noreturn]] void runJqServer(int commandFd, int resultFd, std::string_view input, std::uint64_t memoryLimit);
