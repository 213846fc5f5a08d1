#pragma once

// What the orvws batch tests share: orvws with a home of its own, the demo server and the shipped
// catalogue, and the readers of the reports it writes.
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/orvwsprocess.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The counts of a JUnit report's testsuite and the names of its test cases.
struct Junit {
  QMap<QString, int> counts;
  QStringList cases;
  QStringList failureTypes;
};

Junit readJunit(const QString &file);
QJsonObject readJson(const QString &file);

// The base of each batch test program; its initTestCase calls setUp().
class OrvwsBatchFixture : public QObject {
protected:
  DemoServerProcess demo;
  QTemporaryDir home;
  QProcessEnvironment environment;
  QString catalogue;

  ProcessOutcome orvws(const QStringList &arguments) { return runOrvws(arguments, environment, 120000); }
  // orvws run against the demo server with the shipped catalogue; values after "=" on purpose.
  ProcessOutcome run(const QStringList &arguments) {
    return orvws(QStringList{"run", "--address=" + QString::fromStdString(demo.baseUrl()), "--user=demo",
                             "--password-env=DEMO_PW", "--firm=1", "--period=1", "--catalogue=" + catalogue,
                             "--no-history"} +
                 arguments);
  }

  // Starts the demo server and makes the environment of orvws.
  void setUp();
};
