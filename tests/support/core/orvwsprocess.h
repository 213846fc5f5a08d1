#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What one run of the orvws command line gave.
struct OrvwsOutcome {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs the orvws built beside the tests (ORVWS_BIN_DIR) and waits for it, up to timeoutMs.
OrvwsOutcome runOrvws(const QStringList &arguments, const QProcessEnvironment &environment, int timeoutMs = 60000);

// The environment of orvws under test: HOME in `home`, the data folder (and so the run history) in
// `home`/data, out of the real one, and DEMO_PW holding the demo server's password.
QProcessEnvironment orvwsTestEnvironment(const QString &home);
