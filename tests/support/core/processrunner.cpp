/*
 * Runs a child program through QProcess and turns each way it can end into a ProcessOutcome. The
 * setters come first, then start() launches the program and feeds its input, and finish() waits,
 * kills if need be and collects the output. The started flag carries the result of start() to
 * finish(), so run() can ignore what start() returns.
 */
#include "tests/support/core/processrunner.h"

ProcessRunner::ProcessRunner(const QString &program, const QStringList &arguments) {
  process.setProgram(program);
  process.setArguments(arguments);
}

ProcessRunner::~ProcessRunner() {
  // A test that stops early (a failed check) must not leave the program behind.
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(5000);
  }
}

void ProcessRunner::setInputFile(const QString &path) {
  process.setStandardInputFile(path);
  inputFromFile = true;
}

bool ProcessRunner::start() {
  process.start();
  started = process.waitForStarted(10000);
  // QProcess leaves an input file to the child itself, so there is a channel to write and close
  // only without one. Closing it is what gives a reader such as cat its end of input.
  if (started && !inputFromFile) {
    process.write(input);
    process.closeWriteChannel();
  }
  return started;
}

// Only a normal exit sets exitCode; the other three branches leave it at -1 and fill in failure,
// which is what exited() looks at.
ProcessOutcome ProcessRunner::finish(int timeoutMs) {
  ProcessOutcome outcome;
  if (!started) {
    outcome.failure = QStringLiteral("%1 could not be started: %2").arg(process.program(), process.errorString());
  } else {
    // The program may have ended already while the test waited for something else.
    const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs) ||
                       process.state() == QProcess::NotRunning;
    if (!ended) {
      process.kill();
      process.waitForFinished(5000);
      outcome.timedOut = true;
      outcome.failure =
          QStringLiteral("%1 was still running after %2 ms and was killed").arg(process.program()).arg(timeoutMs);
    } else if (process.exitStatus() == QProcess::CrashExit) {
      outcome.crashed = true;
      outcome.failure = QStringLiteral("%1 crashed (signal %2)").arg(process.program()).arg(process.exitCode());
    } else {
      outcome.exitCode = process.exitCode();
    }
  }
  // Read in every case, so what a program wrote before it was killed or crashed is kept.
  outcome.outBytes = process.readAllStandardOutput();
  outcome.errBytes = process.readAllStandardError();
  outcome.out = QString::fromUtf8(outcome.outBytes);
  outcome.err = QString::fromUtf8(outcome.errBytes);
  // Only the text gets the failure, errBytes stays as written. A text "note" without a line end
  // first gets one, so the failure starts its own line.
  if (!outcome.failure.isEmpty())
    outcome.err +=
        (outcome.err.isEmpty() || outcome.err.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n")) +
        outcome.failure + QLatin1Char('\n');
  return outcome;
}

ProcessOutcome ProcessRunner::run(int timeoutMs) {
  start();
  return finish(timeoutMs);
}

ProcessOutcome runProcess(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                          int timeoutMs) {
  ProcessRunner runner(program, arguments);
  runner.setEnvironment(environment);
  return runner.run(timeoutMs);
}
