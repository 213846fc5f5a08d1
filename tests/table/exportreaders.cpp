#include "tests/table/exportreaders.h"

#include "tests/support/core/processrunner.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>

const char *const kReply =
    "{\"code\":\"200\",\"result\":["
    "  {\"kod\":\"001\",\"adi\":\"Çağrı "
    "İnşaat\",\"tutar\":-12.5,\"adet\":3,\"aktif\":true,\"not\":null,\"adres\":{\"il\":\"Van\"}},"
    "  "
    "{\"kod\":\"=HYPERLINK(\\\"x\\\")\",\"adi\":\"a,b;c\",\"tutar\":1e400,\"adet\":123456789012345678901234567890,"
    "\"aktif\":false,"
    "   \"satirlar\":[{\"u\":1}]},"
    "  {\"kod\":\"+90 532\",\"adi\":\"çok\\nsatır \\\"tırnak\\\"\",\"adet\":9007199254740993,\"not\":\"\"},"
    "  {\"kod\":\"-7\",\"adi\":\"@x\",\"tutar\":0.1}"
    "]}";

// Runs Python with the arguments; its standard output.
QByteArray runPython(const QStringList &arguments, int timeoutMs) {
  // The system's Python, which the distribution's openpyxl belongs to, before any other on the path.
  const QString interpreter = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const ProcessOutcome outcome =
      runProcess(interpreter, arguments, QProcessEnvironment::systemEnvironment(), timeoutMs);
  if (outcome.exitCode != 0)
    qWarning() << outcome.err;
  return outcome.outBytes;
}

// Runs a Python program on a file; its standard output.
QByteArray python(const QString &program, const QString &file) { return runPython({"-c", program, file}); }

// The CSV file opened in LibreOffice Calc with the CSV filter options given, as rows of [kind, value].
QJsonArray openedInSpreadsheet(const QString &filterOptions, const QString &file) {
  const QString script = qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/tests/table/spreadsheet_import.py";
  return QJsonDocument::fromJson(runPython({script, filterOptions, file}, 300000)).array();
}
