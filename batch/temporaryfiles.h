#pragma once

#include <filesystem>

// The temporary files being written at a moment, kept where a signal handler can still remove them
// before the program ends at once: fixed memory, and removal by the system call alone.

// Notes a temporary file; returns its place, or -1 when every place is taken (it is then only removed
// the ordinary way).
int noteTemporaryFile(const std::filesystem::path &file);

// Forgets the file at that place (renamed into place or removed); -1 is ignored.
void forgetTemporaryFile(int place);

// Removes every noted file. Safe in a signal handler.
void removeTemporaryFiles() noexcept;
