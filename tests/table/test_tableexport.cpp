// CSV and XLSX exports read back by independent readers (Python's csv module, openpyxl, and LibreOffice
// Calc opening the CSV as a spreadsheet user would), every cell compared with the table.
#include "common/failure.h"
#include "table/celltext.h"
#include "table/csvexport.h"
#include "table/recordtable.h"
#include "table/tableview.h"
#include "table/xlsxexport.h"
#include "tests/support/core/processrunner.h"
#include "wsclient/values/replyreader.h"

#include <QtTest>

#include <cmath>
#include <numeric>
#include <set>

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

// Runs Python with the arguments; its standard output.
QByteArray runPython(const QStringList &arguments, int timeoutMs = 60000) {
  // The system's Python, which the distribution's openpyxl belongs to, before any other on the path.
  const QString interpreter = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  // The child gets this process's whole environment, so a bare "python3" is found on the same
  // path. The timeout is in milliseconds: one minute by default, five for LibreOffice, which is
  // slow to start.
  const ProcessOutcome outcome =
      runProcess(interpreter, arguments, QProcessEnvironment::systemEnvironment(), timeoutMs);
  // A failed script only leaves a warning with its error output. What it printed, often nothing,
  // still goes back to the caller, whose comparison then fails; the warning tells why.
  if (outcome.exitCode != 0)
    qWarning() << outcome.err;
  return outcome.outBytes;
}

// Runs a Python program on a file; its standard output.
QByteArray python(const QString &program, const QString &file) { return runPython({"-c", program, file}); }

// The CSV file opened in LibreOffice Calc with the CSV filter options given, as rows of [kind, value].
QJsonArray openedInSpreadsheet(const QString &filterOptions, const QString &file) {
  // ORVWS_SOURCE_DIR must name the source tree. Unset, it gives an empty text, the path starts at
  // "/tests" and Python finds no script there.
  const QString script = qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/tests/table/spreadsheet_import.py";
  // Output that isn't JSON parses to a null document, whose array is empty. Callers therefore
  // compare the number of rows before they index into the result.
  return QJsonDocument::fromJson(runPython({script, filterOptions, file}, 300000)).array();
}

// What a Turkish user's Calc takes for CSV: ";" between fields, quotes, UTF-8, from the first line,
// Turkish (1055) numbers; then whether quoted fields are texts, whether "special numbers" (dates,
// booleans) are detected, two export options and whether spaces are trimmed.
const QString kTurkishImport = "59,34,76,1,,1055";

// The table's rows as the exports should hold them, each cell in its CSV form ("" for missing).
QList<QStringList> expectedCsv(const RecordTable &table, std::span<const std::uint32_t> rows) {
  // The header is entry 0, so the record at place n of the rows given is entry n + 1. The rows
  // keep the caller's order, which makes the order part of the comparison.
  QList<QStringList> out;
  QStringList header;
  for (std::size_t c = 0; c < table.columnCount(); ++c)
    header << QString::fromStdString(table.columnName(c));
  out << header;
  for (const std::uint32_t row : rows) {
    QStringList line;
    for (std::size_t c = 0; c < table.columnCount(); ++c) {
      // A null pointer means that the record lacks this column altogether, as the last record of
      // kReply lacks "adet". A null in the JSON is a value of its own and goes through cellText.
      const WsValue *v = table.cell(row, c);
      std::string scratch;
      const std::string text = v ? cellText(*v) : std::string();
      // The result is copied into a string of its own while text and scratch, which it may refer
      // to, are still alive.
      line << QString::fromStdString(std::string(spreadsheetSafe(text, scratch)));
    }
    out << line;
  }
  return out;
}
} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the one it is named after. One folder serves them all, so files stay behind for later
// tests: a slot that needs a certain state of a file must set it up, and a search of the folder
// sees what earlier slots left.
class TestTableExport : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Parsed once and shared by the slots that use kReply. Its four records have different keys, so
  // cells are missing, and they hold what exports trip over: a formula, both delimiters in one
  // text, a line break with quotes, a number beyond a double's range and integers beyond its
  // precision.
  WsValue reply = readJsonReply(kReply);

private slots:
  // The text "a,b;c" in kReply holds both delimiters, so in each of the two runs one of them has
  // to be quoted to keep the field whole.
  void csv_data() {
    QTest::addColumn<QString>("delimiter");
    QTest::newRow("comma") << ",";
    QTest::newRow("semicolon") << ";";
  }
  void csv() {
    QFETCH(QString, delimiter);
    const RecordTable table(*reply.findMember(std::string_view("result")));
    TableRows rows(table);
    // The sort makes the order differ from the reply's, so an export that ignored the rows it was
    // given would fail the comparison below.
    rows.sortBy(table.columnOf("adi"), SortOrder::Descending);
    const QString file = dir.filePath("tablo.csv");
    CsvOptions options;
    // The option is a single byte, so a delimiter in the data rows must be one Latin-1 character.
    options.delimiter = delimiter.toLatin1().at(0);
    const ExportOutcome outcome = exportCsv(file.toStdString(), table, rows.rows(), options);
    QCOMPARE(outcome.rows, std::size_t{4});

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The UTF-8 byte order mark, by which spreadsheets recognise the encoding. Python reads with
    // utf-8-sig below, which drops it; plain utf-8 would leave it in front of the first column's
    // name.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.contains("\r\n"));
    // An empty text is a quoted empty field; a missing cell an empty one.
    QVERIFY(bytes.contains(QByteArray(delimiter.toLatin1()) + "\"\"" + delimiter.toLatin1()));

    // newline='' hands the line breaks to the csv module untouched, so the one inside the quoted
    // "adi" field survives. json.dumps writes other than ASCII as escapes, so the Turkish letters
    // don't depend on the encoding of Python's output.
    const QByteArray read = python("import csv, json, sys\n"
                                   "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                   "    print(json.dumps(list(csv.reader(f, delimiter='" +
                                       delimiter + "'))))\n",
                                   file);
    const QJsonArray got = QJsonDocument::fromJson(read).array();
    const QList<QStringList> expected = expectedCsv(table, rows.rows());
    // A different count ends the test here, before the loop indexes rows that might not exist.
    QCOMPARE(got.size(), expected.size());
    for (int r = 0; r < expected.size(); ++r) {
      QStringList line;
      for (const auto &cell : got[r].toArray())
        line << cell.toString();
      QCOMPARE(line, expected[r]);
    }
    // Of the four names, "çok..." sorts last ascending, so its record comes right after the
    // header. Its code "+90 532" starts with a sign and gets the apostrophe. Spelled out here
    // because the expected rows come from spreadsheetSafe itself.
    QCOMPARE(expected[1][table.columnOf("kod")], QString("'+90 532")); // sorted by adi, descending
  }

  void xlsx() {
    const RecordTable table(*reply.findMember(std::string_view("result")));
    // Left unsorted, so that table row r is sheet row r + 1 in the loop below, which walks the
    // table and not these rows.
    TableRows rows(table);
    const QString file = dir.filePath("tablo.xlsx");
    // The number of reports is left open, but there must be one, and the last must give the full
    // four rows. Returning true lets the export go on; cancelLeavesNoFile returns false.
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
    // Eight columns, A to H: seven keys from the first record and "satirlar", which the second
    // adds. Five rows: the header and four records.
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
        // A row read back may be shorter than the table is wide. The default QJsonValue is null,
        // so a cell past its end counts as empty.
        const QJsonValue cell = c < std::size_t(line.size()) ? line[int(c)] : QJsonValue();
        const QString where = QString("row %1 column %2").arg(r).arg(QString::fromStdString(table.columnName(c)));
        // Missing, null and empty text can't be told apart in the workbook; the CSV does tell a
        // missing cell from an empty text.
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
          // Up to 2^53 a double holds each integer exactly. 9007199254740993 is 2^53 + 1 and would
          // become ...992, so it is expected as text. fitsInt64 comes first, so asInt64 isn't
          // asked for the 30-digit number in kReply.
          if (v->fitsInt64() && v->asInt64() <= (1LL << 53) && v->asInt64() >= -(1LL << 53)) {
            QCOMPARE(type, QString("int"));
            QCOMPARE(value.toInteger(), v->asInt64());
          } else { // beyond doubles: text with every digit
            QCOMPARE(type, QString("str"));
            QCOMPARE(value.toString(), QString::fromStdString(cellText(*v)));
          }
          break;
        case WsValue::Kind::Float:
          // 1e400 is beyond a double's range and is read as infinity, which a numeric cell can't
          // hold; the word "inf" is expected in its place.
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
      // The inner block closes the file, and so puts its four bytes on disk, before the export
      // starts.
      QFile old(file);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("eski");
    }
    // Refuses to go on at the first report, so a single call is enough to stop the export.
    auto stop = [](std::size_t, std::size_t) { return false; };
    // The two functions take the callback in different places: exportCsv after its options,
    // exportXlsx before them.
    const ExportOutcome outcome = xlsx ? exportXlsx(file.toStdString(), table, rows.rows(), stop)
                                       : exportCsv(file.toStdString(), table, rows.rows(), CsvOptions{}, stop);
    QVERIFY(outcome.cancelled);
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("eski"));
    QCOMPARE(QDir(dir.path()).entryList({"*.part-*"}), QStringList());
  }

  // Texts beyond a cell's limit are cut, and counted; the limit is in UTF-16 units, as a spreadsheet
  // counts them, so a character beyond U+FFFF takes two.
  void longTextIsCut_data() {
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("cut");
    // "ş" is two bytes in UTF-8 but one unit, so 32767 of them fit, where a count of bytes would
    // cut. An emoji is two units: 20000 make 40000, and 16383 pairs give 32766, with one unit left
    // for "…". "x😀" is three, and 10922 times three is 32766, just within the limit.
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
    // The export takes the row numbers themselves, so a list with row 0 does for a one-record
    // table, without TableRows.
    std::vector<std::uint32_t> rows{0};
    const QString file = dir.filePath("uzun.xlsx");
    QFETCH(int, cut);
    QFETCH(int, units);
    QCOMPARE(exportXlsx(file.toStdString(), table, rows).cutCells, std::size_t(cut));
    // Python's len counts an emoji as one character. Encoded as UTF-16 each unit is two bytes, so
    // half the length in bytes is the count the limit uses. A2 is the first cell below the header.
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
    // trimmed drops the line end that print adds.
    QCOMPARE(QString::fromUtf8(fromXlsx.trimmed()), QString("a\uFFFDb"));
    QCOMPARE(QString::fromUtf8(fromCsv.trimmed()), QString("a\uFFFDb"));
  }

  // A text that looks like a spreadsheet's character code keeps it: its underscore is escaped.
  void characterCodesKept() {
    // "_x0041_" has the four hex digits of a character code and would be read as "A". "_x12_" has
    // only two, is no code and must stay as it is.
    const WsValue list = readJsonReply("[{\"t\":\"a_x0041_b\",\"u\":\"_x12_\"}]");
    const RecordTable table(list);
    std::vector<std::uint32_t> rows{0};
    const QString file = dir.filePath("kod.xlsx");
    exportXlsx(file.toStdString(), table, rows);
    // The sheet's XML is read directly, so the escape itself is seen, whatever a workbook reader
    // would make of it. The check also needs the texts to stand in the sheet and not in a shared
    // table of strings.
    const QByteArray sheet = python("import sys, zipfile\n"
                                    "print(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode())\n",
                                    file);
    QVERIFY2(sheet.contains("a_x005F_x0041_b"), sheet.constData());
    QVERIFY2(sheet.contains(">_x12_<"), sheet.constData());
  }

  // Each cell as a spreadsheet under Turkish settings reads it, and whether its column goes into the
  // warning because the spreadsheet changes the text into a number.
  void spreadsheetCells_data() {
    // The JSON is one bare value, the field the exact bytes written for it, quotes included.
    // "named" says that the column belongs in the warning, the opposite of what DelimitedRow::cell
    // returns.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("named");
    QTest::newRow("amount") << QByteArray("1.5") << QByteArray("1,5") << false;
    // In Turkish the comma is the decimal sign and the point groups thousands, so "32.125" would
    // be taken for 32125.
    QTest::newRow("amount with thousands") << QByteArray("32.125") << QByteArray("32,125") << false;
    QTest::newRow("negative amount") << QByteArray("-12.5") << QByteArray("-12,5") << false;
    QTest::newRow("large amount") << QByteArray("1e20") << QByteArray("1e+20") << false;
    QTest::newRow("small amount") << QByteArray("1.5e-7") << QByteArray("1,5e-07") << false;
    QTest::newRow("integer") << QByteArray("-3") << QByteArray("-3") << false;
    QTest::newRow("integer of 15 digits") << QByteArray("999999999999999") << QByteArray("999999999999999") << false;
    // Spreadsheets keep 15 significant digits. This number has 16 and loses its last one; the
    // round one below has 19, but zeros at the end, so nothing is lost.
    QTest::newRow("integer beyond 15 digits")
        << QByteArray("9007199254740993") << QByteArray("9007199254740993") << true;
    QTest::newRow("round integer beyond 15 digits")
        << QByteArray("1000000000000000000") << QByteArray("1000000000000000000") << false;
    QTest::newRow("true") << QByteArray("true") << QByteArray("DOĞRU") << false;
    QTest::newRow("false") << QByteArray("false") << QByteArray("YANLIŞ") << false;
    QTest::newRow("null") << QByteArray("null") << QByteArray("") << false;
    // Quoted, so that an empty text differs from the null above, which writes nothing at all.
    QTest::newRow("empty text") << QByteArray("\"\"") << QByteArray("\"\"") << false;
    QTest::newRow("amount in a text") << QByteArray("\"1.5\"") << QByteArray("1,5") << false;
    QTest::newRow("code with a leading zero") << QByteArray("\"06583\"") << QByteArray("06583") << true;
    QTest::newRow("barcode") << QByteArray("\"0690000000017\"") << QByteArray("0690000000017") << true;
    QTest::newRow("digits beyond 15") << QByteArray("\"12345678901234567\"") << QByteArray("12345678901234567") << true;
    QTest::newRow("phone with a plus") << QByteArray("\"+905321234567\"") << QByteArray("+905321234567") << true;
    // A single zero, alone or before the decimal sign as in "0.25", is not a leading zero: the
    // number shows it again, while "06583" comes back as 6583.
    QTest::newRow("zero") << QByteArray("\"0\"") << QByteArray("0") << false;
    QTest::newRow("amount below one") << QByteArray("\"0.25\"") << QByteArray("0,25") << false;
    // A sign alone doesn't call for the apostrophe here: "-5 TL" can't be calculated, while "-2+3"
    // further down can and gets one.
    QTest::newRow("minus before a word") << QByteArray("\"-5 TL\"") << QByteArray("-5 TL") << false;
    QTest::newRow("phone with blanks") << QByteArray("\"+90 532 123 45 67\"") << QByteArray("+90 532 123 45 67")
                                       << false;
    QTest::newRow("formula") << QByteArray("\"=1+1\"") << QByteArray("'=1+1") << false;
    QTest::newRow("formula behind a blank") << QByteArray("\" =1+1\"") << QByteArray("' =1+1") << false;
    // The apostrophe goes in front of the tab and the whole field in quotes, so that an import
    // that also splits at tabs doesn't get "=1+1" as a field of its own.
    QTest::newRow("formula behind a tab") << QByteArray("\"\\t=1+1\"") << QByteArray("\"'\t=1+1\"") << false;
    QTest::newRow("sum after a sign") << QByteArray("\"-2+3\"") << QByteArray("'-2+3") << false;
    QTest::newRow("call after a sign") << QByteArray("\"+SUM(1)\"") << QByteArray("'+SUM(1)") << false;
    QTest::newRow("at") << QByteArray("\"@x\"") << QByteArray("'@x") << false;
    QTest::newRow("separator") << QByteArray("\"a;b\"") << QByteArray("\"a;b\"") << false;
    // The literal is split before "b" because b is a hex digit, and \xBD would swallow it.
    QTest::newRow("NUL") << QByteArray("\"a\\u0000b\"")
                         << QByteArray("a\xEF\xBF\xBD"
                                       "b")
                         << false;
    // A nested value keeps its JSON form, point included; the decimal comma is for amounts that
    // stand alone.
    QTest::newRow("list") << QByteArray("[1.5]") << QByteArray("[1.5]") << false;
  }
  void spreadsheetCells() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, field);
    QFETCH(bool, named);
    const WsValue value = readJsonReply(json.toStdString());
    std::string out;
    // The row appends to out as cells are added, so after one cell out holds just that field.
    DelimitedRow row(out, ';', CsvDialect::ExcelTurkish);
    const bool kept = row.cell(&value);
    QCOMPARE(QByteArray::fromStdString(out), field);
    QCOMPARE(!kept, named);
  }

  // The CSV for a Turkish spreadsheet, opened in LibreOffice Calc as a Turkish user opens it: every
  // amount a number with its value and none a date, booleans booleans, nulls empty, no formula, no
  // apostrophe where none is needed; each text the spreadsheet changes is in a column the warning
  // names, and each column it names has one.
  void turkishSpreadsheetReadsCsv_data() {
    QTest::addColumn<QString>("filterOptions");
    QTest::addColumn<bool>("special"); // booleans detected, else their words arrive as texts
    QTest::newRow("semicolon") << kTurkishImport << true;
    QTest::newRow("semicolon, spaces trimmed") << kTurkishImport + ",false,true,false,false,true" << true;
    QTest::newRow("semicolon, no special numbers") << kTurkishImport + ",false,false" << false;
  }
  void turkishSpreadsheetReadsCsv() {
    // Looked up first, so that a machine without LibreOffice reports the test as skipped. Without
    // this the sheet would come back empty and look like a broken export.
    if (QStandardPaths::findExecutable("soffice").isEmpty())
      QSKIP("LibreOffice Calc (soffice) is not installed; scripts/install-deps installs it");
    QFETCH(QString, filterOptions);
    QFETCH(bool, special);
    // Each record has all eight keys, so no cell is missing and the loop below may use v without a
    // null check. Keep that when adding a record.
    const WsValue list =
        readJsonReply("[{\"kod\":\"06583\",\"barkod\":\"0690000000017\",\"tutar\":1.5,\"fiyat\":\"12.50\",\"adet\":3,"
                      "\"aktif\":true,\"not\":null,\"aciklama\":\"-5 TL\"},"
                      " {\"kod\":\"A-12\",\"barkod\":\"8690000000012\",\"tutar\":32.125,\"fiyat\":\"-0.75\","
                      "\"adet\":9007199254740993,\"aktif\":false,\"not\":\"=1+1\",\"aciklama\":\" =1+1\"},"
                      " {\"kod\":\"7\",\"barkod\":\"\",\"tutar\":-1234567.89,\"fiyat\":\"1.5\",\"adet\":-12,"
                      "\"aktif\":true,\"not\":\"+90 532 123 45 67\",\"aciklama\":\"Çağrı; İnşaat\"}]");
    const RecordTable table(list);
    const TableRows rows(table);
    const QString file = dir.filePath("turkce.csv");
    CsvOptions options;
    options.dialect = CsvDialect::ExcelTurkish;
    const ExportOutcome outcome = exportCsv(file.toStdString(), table, rows.rows(), options);
    // The names come in the table's column order. "fiyat" isn't among them although "12.50"
    // arrives as 12.5: the amount is the same.
    QCOMPARE(numberColumnsWarning(outcome.numberColumns),
             std::string("kod, barkod, adet: bir hesap tablosu baştaki sıfırları siler; Excel olarak kaydedin"));

    const QJsonArray sheet = openedInSpreadsheet(filterOptions, file);
    QCOMPARE(sheet.size(), 4);
    // Gathered from what Calc really did to each cell, apart from the exporter's own judgement,
    // and compared with the columns it named at the end.
    std::set<std::string> changed;
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
      const QJsonArray line = sheet[int(r) + 1].toArray();
      for (std::size_t c = 0; c < table.columnCount(); ++c) {
        const WsValue *v = table.cell(r, c);
        const QString kind = line[int(c)].toArray()[0].toString();
        const QJsonValue got = line[int(c)].toArray()[1];
        const QString where = QString("row %1 column %2: %3 %4")
                                  .arg(r)
                                  .arg(QString::fromStdString(table.columnName(c)), kind,
                                       QString::fromUtf8(QJsonDocument(QJsonArray{got}).toJson()));
        // Dates are the danger for amounts: with a point left in, a Turkish spreadsheet may take a
        // text like "1.5" for the first of May.
        QVERIFY2(kind != "date" && kind != "formula", qPrintable(where));
        switch (v->kind()) {
        case WsValue::Kind::Null:
          QVERIFY2(kind == "empty", qPrintable(where));
          break;
        case WsValue::Kind::Boolean:
          // With special numbers off, Calc leaves the words as texts, so the word is compared and
          // not the kind.
          if (special)
            QVERIFY2(kind == "bool" && got.toBool() == v->asBool(), qPrintable(where));
          else
            QVERIFY2(got.toString() == (v->asBool() ? "DOĞRU" : "YANLIŞ"), qPrintable(where));
          break;
        case WsValue::Kind::Float:
          QVERIFY2(kind == "number" && got.toDouble() == v->asDouble(), qPrintable(where));
          break;
        case WsValue::Kind::Integer:
          QVERIFY2(kind == "number", qPrintable(where));
          // Comparing doubles isn't enough: 9007199254740993 converted to a double rounds to
          // ...992 on both sides and looks equal. The 15-digit bound catches it and puts "adet" in
          // the set.
          if (got.toDouble() != double(v->asInt64()) || !v->fitsInt64() || std::abs(v->asInt64()) > 999999999999999LL ||
              QString::number(got.toInteger()) != cellText(*v).c_str())
            changed.insert(table.columnName(c));
          break;
        default: {
          const std::string text(v->utf8View());
          if (text.empty()) {
            QVERIFY2(kind == "empty", qPrintable(where));
          } else if (isDecimalText(text)) { // an amount in a text arrives as the number
            QVERIFY2(kind == "number", qPrintable(where));
            // "06583" arrives as 6583, equal as a number, so the digits are compared too: "6583"
            // differs from "06583" and the column counts as changed. "12.50" against "12.5"
            // differs as well, but its point marks it as an amount, where a dropped last zero is
            // no loss.
            if (got.toDouble() != std::stod(text))
              changed.insert(table.columnName(c));
            else if (QString::number(got.toDouble(), 'f', -1) != QString::fromStdString(text) &&
                     !QString::fromStdString(text).contains('.'))
              changed.insert(table.columnName(c)); // leading zeros gone
          } else if (kind != "text") {
            // A text that is no plain decimal but didn't arrive as text was converted by Calc, so
            // the warning must name its column.
            changed.insert(table.columnName(c));
          } else {
            // What Calc shows includes the apostrophe where one was written. It also shields the
            // blank in " =1+1": the field starts with the apostrophe, so trimming leaves the blank
            // alone.
            std::string scratch;
            QCOMPARE(got.toString(), QString::fromStdString(std::string(spreadsheetSafeShown(text, scratch))));
          }
        }
        }
      }
    }
    // A set again, since the warning's order is the table's and not alphabetical. Equality checks
    // both ways: no changed column goes unnamed, and no column is named without a change.
    const std::set<std::string> named(outcome.numberColumns.begin(), outcome.numberColumns.end());
    QCOMPARE(changed, named);
    // The guard's mark shows only where a formula would run.
    QCOMPARE(sheet[1].toArray()[int(table.columnOf("aciklama"))].toArray()[1].toString(), QString("-5 TL"));
  }

  // Formulas behind blanks or after a tab stay texts under the import settings that people use: the
  // spreadsheet's own separator, also tab, or spaces trimmed.
  void formulasStayTexts_data() {
    // "44/9" gives two separators, comma and tab. With it, a text holding a tab falls apart unless
    // its field is quoted.
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("filterOptions");
    QTest::newRow("rfc4180, comma") << false << "44,34,76,1,,1033";
    QTest::newRow("rfc4180, comma and tab") << false << "44/9,34,76,1,,1033";
    QTest::newRow("rfc4180, spaces trimmed") << false << "44,34,76,1,,1033,false,false,false,false,true";
    QTest::newRow("rfc4180, comma and tab, trimmed") << false << "44/9,34,76,1,,1033,false,false,false,false,true";
    QTest::newRow("excel-tr, semicolon and tab, trimmed") << true << "59/9,34,76,1,,1055,false,false,false,false,true";
  }
  void formulasStayTexts() {
    if (QStandardPaths::findExecutable("soffice").isEmpty())
      QSKIP("LibreOffice Calc (soffice) is not installed; scripts/install-deps installs it");
    QFETCH(bool, turkish);
    QFETCH(QString, filterOptions);
    // "d" has its formula after a tab inside the text, harmless until a tab separates fields. "c"
    // and "e" begin with line breaks, which could start a new row with the formula in its first
    // cell.
    const WsValue list = readJsonReply("[{\"a\":\" =1+1\",\"b\":\"\\t=1+1\",\"c\":\"\\r=1+1\",\"d\":\"x\\t=1+1\","
                                       "\"e\":\"\\n =1+1\",\"f\":\"=1+1\",\"g\":\"-2+3\",\"h\":\"@SUM(1)\"}]");
    const RecordTable table(list);
    const TableRows rows(table);
    const QString file = dir.filePath("formul.csv");
    CsvOptions options;
    options.dialect = turkish ? CsvDialect::ExcelTurkish : CsvDialect::Rfc4180;
    exportCsv(file.toStdString(), table, rows.rows(), options);
    const QJsonArray sheet = openedInSpreadsheet(filterOptions, file);
    // The header and one record: a line break in a cell that split the record would add a row.
    QCOMPARE(sheet.size(), 2);
    // Just the kind is checked, as trimming and splitting may change the texts. The loop takes the
    // cells Calc made, so extra ones from a split field are checked as well.
    for (const QJsonValue &cell : sheet[1].toArray())
      QVERIFY2(cell.toArray()[0].toString() != "formula", qPrintable(cell.toArray()[1].toString()));
  }

  // A read-only file is refused unless its replacement was agreed to; a name near the file system's
  // limit is written (its temporary file must fit too).
  void targets_data() {
    QTest::addColumn<bool>("xlsx");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("replaceReadOnly");
    QTest::addColumn<bool>("written");
    for (const bool xlsx : {false, true}) {
      const char *kind = xlsx ? "xlsx" : "csv";
      // Common file systems allow names of 255 bytes. 250 leaves five, fewer than the six of
      // ".part-", so a temporary name can't simply be the target's with that added.
      QTest::addRow("%s, a name of 250 bytes", kind) << xlsx << 250 << false << false << true;
      QTest::addRow("%s, read-only", kind) << xlsx << 10 << true << false << false;
      QTest::addRow("%s, read-only agreed", kind) << xlsx << 10 << true << true << true;
    }
  }
  void targets() {
    QFETCH(bool, xlsx);
    QFETCH(int, nameLength);
    QFETCH(bool, readOnly);
    QFETCH(bool, replaceReadOnly);
    QFETCH(bool, written);
    const RecordTable table(*reply.findMember(std::string_view("result")));
    TableRows rows(table);
    const QString extension = xlsx ? ".xlsx" : ".csv";
    // The length includes the extension: 250 is 245 letters and ".xlsx". The letters are ASCII, so
    // characters and bytes are the same count.
    const QString file = dir.filePath(QString(nameLength - int(extension.size()), 't') + extension);
    if (readOnly) {
      QFile old(file);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("eski");
      old.close();
      // On Unix, replacing a file by renaming another over it needs write permission on the
      // folder, not on the file. The mode alone wouldn't stop that, so the refusal has to come
      // from the export.
      QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    try {
      if (xlsx) {
        XlsxOptions options;
        options.replaceReadOnly = replaceReadOnly;
        // The callback stands before the options, so an empty one is passed to reach them.
        exportXlsx(file.toStdString(), table, rows.rows(), {}, options);
      } else {
        CsvOptions options;
        options.replaceReadOnly = replaceReadOnly;
        exportCsv(file.toStdString(), table, rows.rows(), options);
      }
      // Reached only when the export didn't throw, so a missing refusal fails here; an unexpected
      // one fails in the handler.
      QVERIFY(written);
    } catch (const WsFailure &failure) {
      QVERIFY2(!written, failure.what());
      // The user must be told the reason: the Turkish words are "read-only". Another failure, such
      // as a full disk, wouldn't pass for the refusal.
      QVERIFY2(userTextOf(failure).find("salt okunur") != std::string::npos, failure.what());
    }
    QFile back(file);
    QVERIFY(back.open(QIODevice::ReadOnly));
    // After a refusal the old four bytes must still be there; after a write they must be gone. In
    // the long-name rows there was no old file, and the new one just has to exist and differ.
    QCOMPARE(back.readAll() != "eski", written);
    // The write permission comes back and the file goes, because the next row uses the same name:
    // "read-only agreed" opens the path that "read-only" left and couldn't write to it otherwise.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(file);
    // Hidden files are listed too, so a temporary file whose name starts with a dot is found.
    QCOMPARE(QDir(dir.path()).entryList({"*.part-*"}, QDir::Files | QDir::Hidden), QStringList());
  }

  // A folder that doesn't exist fails for root as well, whom a folder without write permission
  // wouldn't stop. Both exports must report it as WsFailure, the type whose text can be shown to
  // the user.
  void unwritableFolder() {
    const RecordTable table(*reply.findMember(std::string_view("result")));
    TableRows rows(table);
    QVERIFY_THROWS_EXCEPTION(WsFailure, exportCsv("/nonexistent-folder/t.csv", table, rows.rows(), CsvOptions{}));
    QVERIFY_THROWS_EXCEPTION(WsFailure, exportXlsx("/nonexistent-folder/t.xlsx", table, rows.rows()));
  }
};

// Starts a core application without a GUI, so the tests run without a display. The .moc included
// below holds the code for Q_OBJECT, which a class defined in a .cpp file needs there.
QTEST_GUILESS_MAIN(TestTableExport)
#include "test_tableexport.moc"
