#pragma once
// The programs that read and run the samples here, per language of the sample list, for the tests
// that run samples. A language whose runner is not installed says why, and its tests are skipped.
#include "tests/support/core/processrunner.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct SampleRunner {
  QString fileName;    // the sample is written to this file in the working folder
  QStringList compile; // program and arguments, empty when the sample runs as it is
  QStringList run;
  QStringList check; // reads the sample without running it (compiles it, for C#)
  QString missing;   // why the language cannot run here; empty when it can
};

// Found once per language and remembered. "Python" is the Python 2 sample (python2 with urllib2).
SampleRunner sampleRunner(const QString &language);

// Runs command (program first) in folder.
ProcessOutcome runInFolder(const QStringList &command, const QString &folder,
                           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// Exit code and both outputs, for a failure message.
QString describe(const ProcessOutcome &outcome);
