// The files of both exports: a stopped export leaves none, a read-only one is replaced only when agreed
// to, a long name is written, a folder that does not exist is refused.
#include "common/failure.h"
#include "table/csvexport.h"
#include "table/recordtable.h"
#include "table/tableview.h"
#include "table/xlsxexport.h"
#include "tests/table/exportreaders.h"
#include "values/replyreader.h"

#include <QtTest>

// Runs the same cases through both exports, CSV and XLSX. All tests share one folder, and a
// leftover matching *.part-* in it counts as a failure, so each data row has to leave the folder
// without remains.
class TestExportFiles : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  WsValue reply = readJsonReply(kReply);

private slots:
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
      // The inner scope closes the file, so "eski" is written out before the export starts.
      QFile old(file);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("eski");
    }
    // The progress callback asks for a stop by returning false, here at its first call.
    auto stop = [](std::size_t, std::size_t) { return false; };
    const ExportOutcome outcome = xlsx ? exportXlsx(file.toStdString(), table, rows.rows(), stop)
                                       : exportCsv(file.toStdString(), table, rows.rows(), CsvOptions{}, stop);
    QVERIFY(outcome.cancelled);
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("eski"));
    QCOMPARE(QDir(dir.path()).entryList({"*.part-*"}), QStringList());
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
      // Many file systems allow 255 bytes in a name, so 250 fits, but a temporary name made by
      // adding a longer suffix to it would not.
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
    // The length includes the extension: for 250 and ".xlsx" it is 245 letters and 5 more. The
    // letters are ASCII, so characters and bytes are the same number.
    const QString file = dir.filePath(QString(nameLength - int(extension.size()), 't') + extension);
    if (readOnly) {
      QFile old(file);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("eski");
      old.close();
      QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    // Both outcomes are checked: QVERIFY(written) fails when an expected refusal does not come,
    // and the handler fails when an export that should succeed throws.
    try {
      if (xlsx) {
        XlsxOptions options;
        options.replaceReadOnly = replaceReadOnly;
        exportXlsx(file.toStdString(), table, rows.rows(), {}, options);
      } else {
        CsvOptions options;
        options.replaceReadOnly = replaceReadOnly;
        exportCsv(file.toStdString(), table, rows.rows(), options);
      }
      QVERIFY(written);
    } catch (const WsFailure &failure) {
      QVERIFY2(!written, failure.what());
      // The message for the user must name the read-only file as the reason, so a failure with
      // another cause does not pass for the refusal.
      QVERIFY2(userTextOf(failure).find("salt okunur") != std::string::npos, failure.what());
    }
    QFile back(file);
    QVERIFY(back.open(QIODevice::ReadOnly));
    // A refused export must leave "eski" in place; a written one must have replaced it.
    QCOMPARE(back.readAll() != "eski", written);
    // The two read-only rows of a kind use the same name. Left behind without write permission,
    // the file would make the next row fail when it opens it for writing.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(file);
    QCOMPARE(QDir(dir.path()).entryList({"*.part-*"}, QDir::Files | QDir::Hidden), QStringList());
  }

  void unwritableFolder() {
    const RecordTable table(*reply.findMember(std::string_view("result")));
    TableRows rows(table);
    // The missing folder is not created for the user; both exports report it as a WsFailure.
    QVERIFY_THROWS_EXCEPTION(WsFailure, exportCsv("/nonexistent-folder/t.csv", table, rows.rows(), CsvOptions{}));
    QVERIFY_THROWS_EXCEPTION(WsFailure, exportXlsx("/nonexistent-folder/t.xlsx", table, rows.rows()));
  }
};

QTEST_GUILESS_MAIN(TestExportFiles)
#include "test_exportfiles.moc"
