#pragma once

#include <atomic>

// Set by Ctrl-C (and a polite kill) once catchInterrupts has run; the exchange in progress stops on it.
extern std::atomic<bool> interrupted;

// From now on Ctrl-C and SIGTERM set `interrupted`; a second one removes the temporary files being
// written and ends the program at once with the exit code of an interruption.
void catchInterrupts();
