#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// How one program run ended. exitCode holds the program's own code only when it ended by itself, so a
// test that checks the code also fails on a hang or a crash.
struct ProcessOutcome {
  int exitCode = -1;
  bool timedOut = false; // still running at the deadline, and killed
  bool crashed = false;  // ended by a signal
  // Why there is no exit code (not started, timed out, crashed); empty when the program exited.
  QString failure;
  QByteArray outBytes; // standard output as written
  QByteArray errBytes;
  QString out; // standard output read as UTF-8
  QString err; // standard error read as UTF-8, followed by the failure on a line of its own

  bool exited() const { return failure.isEmpty(); }
};

// Runs one program for a test: start() and finish() around what the test does meanwhile (a signal, a
// file cut short), or run() for both at once. finish() kills a program still running at its deadline.
class ProcessRunner {
public:
  ProcessRunner(const QString &program, const QStringList &arguments = {});
  ~ProcessRunner();
  ProcessRunner(const ProcessRunner &) = delete;
  ProcessRunner &operator=(const ProcessRunner &) = delete;

  void setEnvironment(const QProcessEnvironment &environment) { process.setProcessEnvironment(environment); }
  void setWorkingDirectory(const QString &folder) { process.setWorkingDirectory(folder); }
  // Written to standard input, which is closed afterwards; without it standard input is closed at once.
  void setInput(const QByteArray &bytes) { input = bytes; }
  // Standard input read from a file instead.
  void setInputFile(const QString &path);
  // Standard output thrown away, for programs that write more than a test wants to hold.
  void discardOutput() { process.setStandardOutputFile(QProcess::nullDevice()); }

  // False when the program cannot be started (finish() then says why).
  bool start();
  qint64 processId() const { return process.processId(); }
  ProcessOutcome finish(int timeoutMs = 60000);
  ProcessOutcome run(int timeoutMs = 60000);

private:
  QProcess process;
  QByteArray input;
  bool inputFromFile = false;
  bool started = false;
};

// The same, for a program that needs nothing but its arguments and environment.
ProcessOutcome runProcess(const QString &program, const QStringList &arguments,
                          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                          int timeoutMs = 60000);
