#pragma once

#include "tests/support/core/processrunner.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The orvws built beside the tests (ORVWS_BIN_DIR).
QString orvwsExecutable();

// Runs that orvws to its end, or kills it after timeoutMs.
ProcessOutcome runOrvws(const QStringList &arguments,
                        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                        int timeoutMs = 60000);

// The environment of orvws under test: HOME in `home`, the data folder (and so the run history) in
// `home`/data, out of the real one, and DEMO_PW holding the demo server's password.
QProcessEnvironment orvwsTestEnvironment(const QString &home);
