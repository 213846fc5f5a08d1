// CSV and XLSX exports read back by independent readers (Python's csv module and openpyxl), every cell
// compared with the table.
#include "common/failure.h"
#include "table/celltext.h"
#include "table/csvexport.h"
#include "table/recordtable.h"
#include "table/tableview.h"
#include "table/xlsxexport.h"
#include "values/replyreader.h"

#include <QtTest>

#include <numeric>

namespace {
// Written without raw strings, which the meta-object compiler misreads.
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

// Runs a Python program on a file; its standard output.
QByteArray python(const QString &program, const QString &file) {
  // The system's Python, which the distribution's openpyxl belongs to, before any other on the path.
  const QString interpreter = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  QProcess process;
  process.start(interpreter, {"-c", program, file});
  if (!process.waitForFinished(60000) || process.exitCode() != 0)
    qWarning() << process.readAllStandardError();
  return process.readAllStandardOutput();
}

// The table's rows as the exports should hold them, each cell in its CSV form ("" for missing).
QList<QStringList> expectedCsv(const RecordTable &table, std::span<const std::uint32_t> rows) {
  QList<QStringList> out;
  QStringList header;
  for (std::size_t c = 0; c < table.columnCount(); ++c)
    header << QString::fromStdString(table.columnName(c));
  out << header;
  for (const std::uint32_t row : rows) {
    QStringList line;
    for (std::size_t c = 0; c < table.columnCount(); ++c) {
      const WsValue *v = table.cell(row, c);
      std::string scratch;
      const std::string text = v ? cellText(*v) : std::string();
      line << QString::fromStdString(std::string(spreadsheetSafe(text, scratch)));
    }
    out << line;
  }
  return out;
}
} // namespace

class TestTableExport : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  WsValue reply = readJsonReply(kReply);

private slots:
  void csv_data() {
    QTest::addColumn<QString>("delimiter");
    QTest::newRow("comma") << ",";
    QTest::newRow("semicolon") << ";";
  }
  void csv() {
    QFETCH(QString, delimiter);
    const RecordTable table(*reply.findMember(std::string_view("result")));
    TableRows rows(table);
    rows.sortBy(table.columnOf("adi"), SortOrder::Descending);
    const QString file = dir.filePath("tablo.csv");
    CsvOptions options;
    options.delimiter = delimiter.toLatin1().at(0);
    const ExportOutcome outcome = exportCsv(file.toStdString(), table, rows.rows(), options);
    QCOMPARE(outcome.rows, std::size_t{4});

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.contains("\r\n"));
    // An empty text is a quoted empty field; a missing cell an empty one.
    QVERIFY(bytes.contains(QByteArray(delimiter.toLatin1()) + "\"\"" + delimiter.toLatin1()));

    const QByteArray read = python("import csv, json, sys\n"
                                   "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                   "    print(json.dumps(list(csv.reader(f, delimiter='" +
                                       delimiter + "'))))\n",
                                   file);
    const QJsonArray got = QJsonDocument::fromJson(read).array();
    const QList<QStringList> expected = expectedCsv(table, rows.rows());
    QCOMPARE(got.size(), expected.size());
    for (int r = 0; r < expected.size(); ++r) {
      QStringList line;
      for (const auto &cell : got[r].toArray())
        line << cell.toString();
      QCOMPARE(line, expected[r]);
    }
    QCOMPARE(expected[1][table.columnOf("kod")], QString("'+90 532")); // sorted by adi, descending
  }

  void xlsx() {
    const RecordTable table(*reply.findMember(std::string_view("result")));
    TableRows rows(table);
    const QString file = dir.filePath("tablo.xlsx");
    std::vector<std::size_t> steps;
    const ExportOutcome outcome =
        exportXlsx(file.toStdString(), table, rows.rows(), [&](std::size_t done, std::size_t) {
          steps.push_back(done);
          return true;
        });
    QCOMPARE(outcome.rows, std::size_t{4});
    QVERIFY(!steps.empty());
    QCOMPARE(steps.back(), std::size_t{4});

    // Each cell as [type, value]: numbers and booleans as they are, texts as texts, missing as null.
    const QByteArray read = python("import json, sys, openpyxl\n"
                                   "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                   "rows = [[None if c.value is None else [type(c.value).__name__, c.value]\n"
                                   "         for c in row] for row in ws.iter_rows()]\n"
                                   "print(json.dumps({'rows': rows, 'freeze': ws.freeze_panes,\n"
                                   "  'filter': ws.auto_filter.ref,\n"
                                   "  'widths': [ws.column_dimensions[c].width for c in 'ABC'],\n"
                                   "  'bold': ws['A1'].font.b}))\n",
                                   file);
    const QJsonObject got = QJsonDocument::fromJson(read).object();
    QCOMPARE(got["freeze"].toString(), QString("A2"));
    QCOMPARE(got["filter"].toString(), QString("A1:H5"));
    QVERIFY(got["bold"].toBool());
    const QJsonArray widths = got["widths"].toArray();
    // As wide as the longest text, "=HYPERLINK("x")" (15 characters), and a little room.
    QVERIFY2(widths[0].toDouble() > 15 && widths[0].toDouble() < 20, qPrintable(QString::number(widths[0].toDouble())));
    const QJsonArray sheet = got["rows"].toArray();
    QCOMPARE(sheet.size(), 5);
    for (int c = 0; c < int(table.columnCount()); ++c)
      QCOMPARE(sheet[0].toArray()[c].toArray()[1].toString(), QString::fromStdString(table.columnName(c)));
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
      const QJsonArray line = sheet[int(r) + 1].toArray();
      for (std::size_t c = 0; c < table.columnCount(); ++c) {
        const WsValue *v = table.cell(r, c);
        const QJsonValue cell = c < std::size_t(line.size()) ? line[int(c)] : QJsonValue();
        const QString where = QString("row %1 column %2").arg(r).arg(QString::fromStdString(table.columnName(c)));
        if (v == nullptr || (v->isText() && v->utf8View().empty())) {
          QVERIFY2(cell.isNull(), qPrintable(where)); // the library writes no empty texts
          continue;
        }
        const QString type = cell.toArray()[0].toString();
        const QJsonValue value = cell.toArray()[1];
        switch (v->kind()) {
        case WsValue::Kind::Boolean:
          QCOMPARE(type, QString("bool"));
          QCOMPARE(value.toBool(), v->asBool());
          break;
        case WsValue::Kind::Integer:
          if (v->fitsInt64() && v->asInt64() <= (1LL << 53) && v->asInt64() >= -(1LL << 53)) {
            QCOMPARE(type, QString("int"));
            QCOMPARE(value.toInteger(), v->asInt64());
          } else { // beyond doubles: text with every digit
            QCOMPARE(type, QString("str"));
            QCOMPARE(value.toString(), QString::fromStdString(cellText(*v)));
          }
          break;
        case WsValue::Kind::Float:
          if (std::isfinite(v->asDouble())) {
            QCOMPARE(type, QString("float"));
            QCOMPARE(value.toDouble(), v->asDouble());
          } else {
            QCOMPARE(value.toString(), QString("inf"));
          }
          break;
        default: // texts unchanged (no apostrophes: an XLSX text is never run), nested one-line forms
          QVERIFY2(type == "str", qPrintable(where));
          QCOMPARE(value.toString(), QString::fromStdString(cellText(*v)));
        }
      }
    }
  }

  // A stopped export leaves no file, and the file it would have replaced stays as it was.
  void cancelLeavesNoFile_data() {
    QTest::addColumn<bool>("xlsx");
    QTest::newRow("csv") << false;
    QTest::newRow("xlsx") << true;
  }
  void cancelLeavesNoFile() {
    QFETCH(bool, xlsx);
    const RecordTable table(*reply.findMember(std::string_view("result")));
    TableRows rows(table);
    const QString file = dir.filePath(xlsx ? "eski.xlsx" : "eski.csv");
    {
      QFile old(file);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("eski");
    }
    auto stop = [](std::size_t, std::size_t) { return false; };
    const ExportOutcome outcome = xlsx ? exportXlsx(file.toStdString(), table, rows.rows(), stop)
                                       : exportCsv(file.toStdString(), table, rows.rows(), CsvOptions{}, stop);
    QVERIFY(outcome.cancelled);
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("eski"));
    QCOMPARE(QDir(dir.path()).entryList({"*.part-*"}), QStringList());
  }

  // Texts beyond a cell's limit are cut, and counted.
  void longTextIsCut() {
    const std::string json = "[{\"t\":\"" + std::string(40000, 'x') + "\"}]";
    const WsValue list = readJsonReply(json);
    const RecordTable table(list);
    std::vector<std::uint32_t> rows{0};
    const QString file = dir.filePath("uzun.xlsx");
    QCOMPARE(exportXlsx(file.toStdString(), table, rows).cutCells, std::size_t{1});
    const QByteArray read = python("import sys, openpyxl\n"
                                   "print(len(openpyxl.load_workbook(sys.argv[1]).active['A2'].value))\n",
                                   file);
    QCOMPARE(read.trimmed(), QByteArray("32767"));
  }

  // A text that looks like a spreadsheet's character code keeps it: its underscore is escaped.
  void characterCodesKept() {
    const WsValue list = readJsonReply("[{\"t\":\"a_x0041_b\",\"u\":\"_x12_\"}]");
    const RecordTable table(list);
    std::vector<std::uint32_t> rows{0};
    const QString file = dir.filePath("kod.xlsx");
    exportXlsx(file.toStdString(), table, rows);
    const QByteArray sheet = python("import sys, zipfile\n"
                                    "print(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode())\n",
                                    file);
    QVERIFY2(sheet.contains("a_x005F_x0041_b"), sheet.constData());
    QVERIFY2(sheet.contains(">_x12_<"), sheet.constData());
  }

  void unwritableFolder() {
    const RecordTable table(*reply.findMember(std::string_view("result")));
    TableRows rows(table);
    QVERIFY_THROWS_EXCEPTION(WsFailure, exportCsv("/nonexistent-folder/t.csv", table, rows.rows(), CsvOptions{}));
    QVERIFY_THROWS_EXCEPTION(WsFailure, exportXlsx("/nonexistent-folder/t.xlsx", table, rows.rows()));
  }
};

QTEST_GUILESS_MAIN(TestTableExport)
#include "test_tableexport.moc"
