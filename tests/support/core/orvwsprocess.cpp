#include "tests/support/core/orvwsprocess.h"

#include <QProcess>

OrvwsOutcome runOrvws(const QStringList &arguments, const QProcessEnvironment &environment, int timeoutMs) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(qEnvironmentVariable("ORVWS_BIN_DIR") + QStringLiteral("/orvws"), arguments);
  process.waitForFinished(timeoutMs);
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

QProcessEnvironment orvwsTestEnvironment(const QString &home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  environment.insert("XDG_DATA_HOME", home + "/data");
  environment.insert("DEMO_PW", "demo");
  return environment;
}
