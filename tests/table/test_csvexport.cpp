// The CSV export read back by Python's csv module, every cell compared with the table, and each cell's
// CSV form for a Turkish spreadsheet.
#include "table/celltext.h"
#include "table/csvexport.h"
#include "table/recordtable.h"
#include "table/tableview.h"
#include "tests/table/exportreaders.h"
#include "values/replyreader.h"

#include <QtTest>

namespace {
// The table's rows as the exports should hold them, each cell in its CSV form ("" for missing).
QList<QStringList> expectedCsv(const RecordTable &table, std::span<const std::uint32_t> rows) {
  QList<QStringList> out;
  QStringList header;
  for (std::size_t c = 0; c < table.columnCount(); ++c)
    header << QString::fromStdString(table.columnName(c));
  // The header takes index 0, so the record shown at position r stands at index r + 1.
  out << header;
  for (const std::uint32_t row : rows) {
    QStringList line;
    for (std::size_t c = 0; c < table.columnCount(); ++c) {
      // A null cell means that the record lacks this column's member. It becomes the same "" as an
      // empty text, because a CSV reader returns both alike; csv() tells them apart in the raw
      // bytes instead.
      const WsValue *v = table.cell(row, c);
      std::string scratch;
      const std::string text = v ? cellText(*v) : std::string();
      // Copied into a string of its own while text and scratch are still in scope.
      line << QString::fromStdString(std::string(spreadsheetSafe(text, scratch)));
    }
    out << line;
  }
  return out;
}
} // namespace

// Checks the export at two levels: csv() writes a whole file and reads it back with an independent
// parser, while spreadsheetCells() formats single values without a file. The parsed reply and the
// folder are shared by the data rows, so the semicolon run writes over the comma run's tablo.csv.
class TestCsvExport : public QObject {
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
    // Sorting makes the order of the rows differ from that of the records, so an export that
    // ignored the row list it was given would fail the comparison below.
    rows.sortBy(table.columnOf("adi"), SortOrder::Descending);
    const QString file = dir.filePath("tablo.csv");
    CsvOptions options;
    options.delimiter = delimiter.toLatin1().at(0);
    const ExportOutcome outcome = exportCsv(file.toStdString(), table, rows.rows(), options);
    // Counts the four records only; the header line is not among them.
    QCOMPARE(outcome.rows, std::size_t{4});

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The UTF-8 byte order mark. The Python reader's utf-8-sig removes it again; read as plain
    // utf-8 it would stick to the first column's name.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.contains("\r\n"));
    // An empty text is a quoted empty field; a missing cell an empty one.
    QVERIFY(bytes.contains(QByteArray(delimiter.toLatin1()) + "\"\"" + delimiter.toLatin1()));

    // Printed as JSON so that separators, quotes and line breaks inside cells survive the way
    // back. newline='' hands the line ends to the csv module untouched, which it needs for the
    // cell holding a line break.
    const QByteArray read = python("import csv, json, sys\n"
                                   "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                   "    print(json.dumps(list(csv.reader(f, delimiter='" +
                                       delimiter + "'))))\n",
                                   file);
    const QJsonArray got = QJsonDocument::fromJson(read).array();
    const QList<QStringList> expected = expectedCsv(table, rows.rows());
    // Compared first because the loop takes its bounds from expected and uses them to index got.
    QCOMPARE(got.size(), expected.size());
    for (int r = 0; r < expected.size(); ++r) {
      QStringList line;
      for (const auto &cell : got[r].toArray())
        line << cell.toString();
      // Whole lines are compared, so a field too many or too few fails as well as a wrong text.
      QCOMPARE(line, expected[r]);
    }
    // The name starting with "çok" sorts last of the four, so descending puts its record right
    // under the header. Its code gets the apostrophe because it begins with a plus and is no plain
    // number.
    QCOMPARE(expected[1][table.columnOf("kod")], QString("'+90 532")); // sorted by adi, descending
  }

  // Each cell as a spreadsheet under Turkish settings reads it, and whether its column goes into the
  // warning because the spreadsheet changes the text into a number.
  void spreadsheetCells_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("named");
    // The decimal point turns into a comma. No quotes are needed, since these cells are written
    // with a semicolon as separator.
    QTest::newRow("amount") << QByteArray("1.5") << QByteArray("1,5") << false;
    QTest::newRow("amount with thousands") << QByteArray("32.125") << QByteArray("32,125") << false;
    QTest::newRow("negative amount") << QByteArray("-12.5") << QByteArray("-12,5") << false;
    QTest::newRow("large amount") << QByteArray("1e20") << QByteArray("1e+20") << false;
    QTest::newRow("small amount") << QByteArray("1.5e-7") << QByteArray("1,5e-07") << false;
    QTest::newRow("integer") << QByteArray("-3") << QByteArray("-3") << false;
    QTest::newRow("integer of 15 digits") << QByteArray("999999999999999") << QByteArray("999999999999999") << false;
    // Spreadsheets keep 15 significant digits. This number has 16 and ends in 3, so its last digit
    // would be lost; the round one below has 19 digits but only zeros after the first, so nothing
    // is lost and it is not named.
    QTest::newRow("integer beyond 15 digits")
        << QByteArray("9007199254740993") << QByteArray("9007199254740993") << true;
    QTest::newRow("round integer beyond 15 digits")
        << QByteArray("1000000000000000000") << QByteArray("1000000000000000000") << false;
    QTest::newRow("true") << QByteArray("true") << QByteArray("DOĞRU") << false;
    QTest::newRow("false") << QByteArray("false") << QByteArray("YANLIŞ") << false;
    QTest::newRow("null") << QByteArray("null") << QByteArray("") << false;
    // Quoted, unlike the null above, so that an empty text and no value stay different in the
    // file.
    QTest::newRow("empty text") << QByteArray("\"\"") << QByteArray("\"\"") << false;
    QTest::newRow("amount in a text") << QByteArray("\"1.5\"") << QByteArray("1,5") << false;
    // Read as a number this would become 6583. The rows "zero" and "amount below one" show that a
    // 0 standing alone or before the decimal point does not count as a leading zero.
    QTest::newRow("code with a leading zero") << QByteArray("\"06583\"") << QByteArray("06583") << true;
    QTest::newRow("barcode") << QByteArray("\"0690000000017\"") << QByteArray("0690000000017") << true;
    QTest::newRow("digits beyond 15") << QByteArray("\"12345678901234567\"") << QByteArray("12345678901234567") << true;
    // Written without an apostrophe, but named, because a spreadsheet would read it as a number
    // and drop the plus.
    QTest::newRow("phone with a plus") << QByteArray("\"+905321234567\"") << QByteArray("+905321234567") << true;
    QTest::newRow("zero") << QByteArray("\"0\"") << QByteArray("0") << false;
    QTest::newRow("amount below one") << QByteArray("\"0.25\"") << QByteArray("0,25") << false;
    // A sign followed by an amount and a word is no formula, so it stays unmarked; compare "-2+3"
    // below, which would be calculated.
    QTest::newRow("minus before a word") << QByteArray("\"-5 TL\"") << QByteArray("-5 TL") << false;
    QTest::newRow("phone with blanks") << QByteArray("\"+90 532 123 45 67\"") << QByteArray("+90 532 123 45 67")
                                       << false;
    QTest::newRow("formula") << QByteArray("\"=1+1\"") << QByteArray("'=1+1") << false;
    QTest::newRow("formula behind a blank") << QByteArray("\" =1+1\"") << QByteArray("' =1+1") << false;
    // Marked and also quoted, because of the tab inside.
    QTest::newRow("formula behind a tab") << QByteArray("\"\\t=1+1\"") << QByteArray("\"'\t=1+1\"") << false;
    QTest::newRow("sum after a sign") << QByteArray("\"-2+3\"") << QByteArray("'-2+3") << false;
    QTest::newRow("call after a sign") << QByteArray("\"+SUM(1)\"") << QByteArray("'+SUM(1)") << false;
    QTest::newRow("at") << QByteArray("\"@x\"") << QByteArray("'@x") << false;
    QTest::newRow("separator") << QByteArray("\"a;b\"") << QByteArray("\"a;b\"") << false;
    // NUL is replaced by U+FFFD, the bytes EF BF BD. The literal is split because a "b" directly
    // after \xBD would be read as one more hex digit.
    QTest::newRow("NUL") << QByteArray("\"a\\u0000b\"")
                         << QByteArray("a\xEF\xBF\xBD"
                                       "b")
                         << false;
    // The point stays: the decimal comma is for a cell that is itself an amount, not for numbers
    // inside a list's text.
    QTest::newRow("list") << QByteArray("[1.5]") << QByteArray("[1.5]") << false;
  }

  void spreadsheetCells() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, field);
    QFETCH(bool, named);
    const WsValue value = readJsonReply(json.toStdString());
    std::string out;
    // The row appends to out, and with a single cell no separator is written, so out is exactly
    // that cell's field.
    DelimitedRow row(out, ';', CsvDialect::ExcelTurkish);
    // False means that a spreadsheet would change the cell's content, hence the negation when it
    // is compared with named.
    const bool kept = row.cell(&value);
    QCOMPARE(QByteArray::fromStdString(out), field);
    QCOMPARE(!kept, named);
  }
};

QTEST_GUILESS_MAIN(TestCsvExport)
#include "test_csvexport.moc"
