#pragma once

#include <cstdint>
#include <string_view>

// The child side of a query: libjq compiles the program, reads the input once and runs it; every
// result goes back through the pipe as JSON. Each frame is one tag byte, a 64-bit length in the
// machine's byte order and that many bytes.
namespace jqframe {
inline constexpr char result = 'R';       // a result as JSON
inline constexpr char compileError = 'C'; // jq's compile message
inline constexpr char runtimeError = 'E'; // jq's error; no results follow
inline constexpr char inputError = 'I';   // jq could not read the input
inline constexpr char outOfMemory = 'M';
inline constexpr char done = 'D'; // the last frame of a finished evaluation
} // namespace jqframe

// Runs in the forked child and ends it; writes to fd only (standard error goes nowhere, so nothing
// of jq's reaches the caller's terminal).
[[noreturn]] void runJqChild(int fd, std::string_view program, std::string_view input, std::uint64_t memoryLimit);
