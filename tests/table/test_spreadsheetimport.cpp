// The CSV export opened in LibreOffice Calc as a spreadsheet user would: amounts, codes, booleans and
// formulas under the import settings people use.
#include "table/celltext.h"
#include "table/csvexport.h"
#include "table/recordtable.h"
#include "table/tableview.h"
#include "tests/table/exportreaders.h"
#include "values/replyreader.h"

#include <QtTest>

#include <set>

namespace {
// What a Turkish user's Calc takes for CSV: ";" between fields, quotes, UTF-8, from the first line,
// Turkish (1055) numbers; then whether quoted fields are texts, whether "special numbers" (dates,
// booleans) are detected, two export options and whether spaces are trimmed.
const QString kTurkishImport = "59,34,76,1,,1055";
} // namespace

class TestSpreadsheetImport : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

private slots:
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
    if (QStandardPaths::findExecutable("soffice").isEmpty())
      QSKIP("LibreOffice Calc (soffice) is not installed; scripts/install-deps installs it");
    QFETCH(QString, filterOptions);
    QFETCH(bool, special);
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
    QCOMPARE(numberColumnsWarning(outcome.numberColumns),
             std::string("kod, barkod, adet: bir hesap tablosu baştaki sıfırları siler; Excel olarak kaydedin"));

    const QJsonArray sheet = openedInSpreadsheet(filterOptions, file);
    QCOMPARE(sheet.size(), 4);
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
        QVERIFY2(kind != "date" && kind != "formula", qPrintable(where));
        switch (v->kind()) {
        case WsValue::Kind::Null:
          QVERIFY2(kind == "empty", qPrintable(where));
          break;
        case WsValue::Kind::Boolean:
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
            if (got.toDouble() != std::stod(text))
              changed.insert(table.columnName(c));
            else if (QString::number(got.toDouble(), 'f', -1) != QString::fromStdString(text) &&
                     !QString::fromStdString(text).contains('.'))
              changed.insert(table.columnName(c)); // leading zeros gone
          } else if (kind != "text") {
            changed.insert(table.columnName(c));
          } else {
            std::string scratch;
            QCOMPARE(got.toString(), QString::fromStdString(std::string(spreadsheetSafeShown(text, scratch))));
          }
        }
        }
      }
    }
    const std::set<std::string> named(outcome.numberColumns.begin(), outcome.numberColumns.end());
    QCOMPARE(changed, named);
    // The guard's mark shows only where a formula would run.
    QCOMPARE(sheet[1].toArray()[int(table.columnOf("aciklama"))].toArray()[1].toString(), QString("-5 TL"));
  }

  // Formulas behind blanks or after a tab stay texts under the import settings that people use: the
  // spreadsheet's own separator, also tab, or spaces trimmed.
  void formulasStayTexts_data() {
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
    const WsValue list = readJsonReply("[{\"a\":\" =1+1\",\"b\":\"\\t=1+1\",\"c\":\"\\r=1+1\",\"d\":\"x\\t=1+1\","
                                       "\"e\":\"\\n =1+1\",\"f\":\"=1+1\",\"g\":\"-2+3\",\"h\":\"@SUM(1)\"}]");
    const RecordTable table(list);
    const TableRows rows(table);
    const QString file = dir.filePath("formul.csv");
    CsvOptions options;
    options.dialect = turkish ? CsvDialect::ExcelTurkish : CsvDialect::Rfc4180;
    exportCsv(file.toStdString(), table, rows.rows(), options);
    const QJsonArray sheet = openedInSpreadsheet(filterOptions, file);
    QCOMPARE(sheet.size(), 2);
    for (const QJsonValue &cell : sheet[1].toArray())
      QVERIFY2(cell.toArray()[0].toString() != "formula", qPrintable(cell.toArray()[1].toString()));
  }
};

QTEST_GUILESS_MAIN(TestSpreadsheetImport)
#include "test_spreadsheetimport.moc"
