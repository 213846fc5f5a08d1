/*
 * Reads the reports of a batch run back into plain values and prepares what the runs need. A
 * report that cannot be opened gives an empty result, so a test fails on its own comparison.
 */
#include "tests/batch/batchrunfixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>
#include <QXmlStreamReader>

Junit readJunit(const QString &file) {
  Junit junit;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly))
    return junit;
  QXmlStreamReader xml(&in);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    if (xml.name() == QLatin1String("testsuite"))
      for (const char *count : {"tests", "failures", "errors", "skipped"})
        junit.counts[count] = xml.attributes().value(count).toInt();
    else if (xml.name() == QLatin1String("testcase"))
      junit.cases << xml.attributes().value("name").toString();
    else if (xml.name() == QLatin1String("failure") || xml.name() == QLatin1String("error"))
      junit.failureTypes << xml.attributes().value("type").toString();
  }
  // The extra entry makes a broken report differ from the expected counts.
  if (xml.hasError())
    junit.counts["xml errors"] = 1;
  return junit;
}

QJsonObject readJson(const QString &file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly))
    return {};
  return QJsonDocument::fromJson(in.readAll()).object();
}

void OrvwsBatchFixture::setUp() {
  // On failure this returns from setUp() only, leaving the environment and the catalogue unset.
  QVERIFY2(demo.start(), qPrintable(demo.errorText()));
  environment = orvwsTestEnvironment(home.path());
  environment.insert("BAD_PW", "yanlis");
  catalogue = qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files";
}
