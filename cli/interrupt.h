#pragma once

#include <atomic>

// Set by Ctrl-C (and a polite kill) once catchInterrupts has run; the exchange in progress stops on it.
extern std::atomic<bool> interrupted;

// From now on Ctrl-C and SIGTERM set `interrupted`; a second one ends the program at once.
void catchInterrupts();
