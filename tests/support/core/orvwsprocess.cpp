/*
 * Starts the orvws program found through ORVWS_BIN_DIR by way of runProcess, and builds an
 * environment that keeps its files in a test's own home.
 */
#include "tests/support/core/orvwsprocess.h"

QString orvwsExecutable() { return qEnvironmentVariable("ORVWS_BIN_DIR") + QStringLiteral("/orvws"); }

ProcessOutcome runOrvws(const QStringList &arguments, const QProcessEnvironment &environment, int timeoutMs) {
  return runProcess(orvwsExecutable(), arguments, environment, timeoutMs);
}

QProcessEnvironment orvwsTestEnvironment(const QString &home) {
  // Copied from the test's own environment so that PATH and the like stay; insert() replaces
  // values already set.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  environment.insert("XDG_DATA_HOME", home + "/data");
  environment.insert("DEMO_PW", "demo");
  return environment;
}
