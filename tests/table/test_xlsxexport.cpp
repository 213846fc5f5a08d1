// The XLSX export read back by openpyxl, every cell compared with the table: types, long texts, NULs
// and texts that look like the format's character codes.
#include "table/celltext.h"
#include "table/csvexport.h"
#include "table/recordtable.h"
#include "table/tableview.h"
#include "table/xlsxexport.h"
#include "tests/table/exportreaders.h"
#include "values/replyreader.h"

#include <QtTest>

#include <cmath>

class TestXlsxExport : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  WsValue reply = readJsonReply(kReply);

private slots:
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
        if (v == nullptr || v->kind() == WsValue::Kind::Null || (v->isText() && v->utf8View().empty())) {
          QVERIFY2(cell.isNull(), qPrintable(where)); // nulls empty; the library writes no empty texts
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

  // Texts beyond a cell's limit are cut, and counted; the limit is in UTF-16 units, as a spreadsheet
  // counts them, so a character beyond U+FFFF takes two.
  void longTextIsCut_data() {
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("units"); // in the cell read back
    QTest::newRow("letters beyond the limit") << "x" << 40000 << 1 << 32767;
    QTest::newRow("letters at the limit") << "ş" << 32767 << 0 << 32767;
    QTest::newRow("emoji beyond the limit") << "😀" << 20000 << 1 << 32767; // 16,383 of them and "…"
    QTest::newRow("emoji at the limit") << "x😀" << 10922 << 0 << 32766;
  }

  void longTextIsCut() {
    QFETCH(QString, unit);
    QFETCH(int, count);
    const std::string json = "[{\"t\":\"" + unit.repeated(count).toStdString() + "\"}]";
    const WsValue list = readJsonReply(json);
    const RecordTable table(list);
    std::vector<std::uint32_t> rows{0};
    const QString file = dir.filePath("uzun.xlsx");
    QFETCH(int, cut);
    QFETCH(int, units);
    QCOMPARE(exportXlsx(file.toStdString(), table, rows).cutCells, std::size_t(cut));
    const QByteArray read =
        python("import sys, openpyxl\n"
               "print(len(openpyxl.load_workbook(sys.argv[1]).active['A2'].value.encode('utf-16-le')) // 2)\n",
               file);
    QCOMPARE(read.trimmed().toInt(), units);
  }

  // A NUL reads the same in both: U+FFFD, where a workbook would drop the rest of the text.
  void nulShownAlike() {
    const WsValue list = readJsonReply("[{\"t\":\"a\\u0000b\"}]");
    const RecordTable table(list);
    std::vector<std::uint32_t> rows{0};
    const QString xlsx = dir.filePath("nul.xlsx"), csv = dir.filePath("nul.csv");
    exportXlsx(xlsx.toStdString(), table, rows);
    exportCsv(csv.toStdString(), table, rows, CsvOptions{});
    const QByteArray fromXlsx =
        python("import sys, openpyxl\nprint(openpyxl.load_workbook(sys.argv[1]).active['A2'].value)\n", xlsx);
    const QByteArray fromCsv = python("import csv, sys\n"
                                      "print(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig')))[1][0])\n",
                                      csv);
    QCOMPARE(QString::fromUtf8(fromXlsx.trimmed()), QString("a\uFFFDb"));
    QCOMPARE(QString::fromUtf8(fromCsv.trimmed()), QString("a\uFFFDb"));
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
};

QTEST_GUILESS_MAIN(TestXlsxExport)
#include "test_xlsxexport.moc"
