#include "cli/interrupt.h"

#include <csignal>

// Ctrl-C (and a polite kill) stops the exchange in progress; the run then logs out and writes its
// reports. A second Ctrl-C ends the program at once.
std::atomic<bool> interrupted{false};

namespace {
extern "C" void onInterrupt(int signal) {
  interrupted = true;
  std::signal(signal, SIG_DFL);
}
} // namespace

void catchInterrupts() {
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
}
