#include "batch/interrupt.h"

#include "batch/temporaryfiles.h"
#include "commandline/exitcodes.h"

#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

// Ctrl-C (and a polite kill) stops the exchange in progress; the run then writes its reports and logs
// out. A second Ctrl-C ends the program at once, still with the exit code of the table, and without
// leaving half-written files behind.
std::atomic<bool> interrupted{false};

namespace {
extern "C" void onInterrupt(int signal) {
  std::signal(signal, onInterrupt); // where the handler is reset at each signal
  if (!interrupted.exchange(true))
    return;
  removeTemporaryFiles();
  static const char kText[] = "orvws run: interrupted again; stopped at once\n";
#ifdef _WIN32
  (void)_write(2, kText, sizeof kText - 1);
#else
  (void)!::write(2, kText, sizeof kText - 1);
#endif
  std::_Exit(exitcode::stopped);
}
} // namespace

void catchInterrupts() {
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
}
