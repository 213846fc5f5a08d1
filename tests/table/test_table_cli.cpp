// orvws table on standard input, and the tables that orvws run writes of the demo server's replies.
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/orvwsprocess.h"
#include "tests/support/core/processrunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Built from ordinary strings: the meta-object compiler misreads raw strings.
const QByteArray kReply = "{\"code\":\"200\",\"msg\":\"\",\"result\":["
                          "{\"kod\":\"=1+2\",\"adi\":\"Çay\",\"tutar\":-12.5},"
                          "{\"kod\":\"B\",\"adi\":\"Cam\",\"x\":[1]},"
                          "{\"kod\":\"İ\",\"adi\":\"ılık\",\"tutar\":3}],"
                          "\"diger\":[{\"a\":1}]}";

// Runs "orvws table" with the given bytes as its whole standard input. It needs neither the demo
// server nor the members that initTestCase fills, since the command works only on the reply it is
// handed.
ProcessOutcome table(const QStringList &arguments, const QByteArray &input) {
  ProcessRunner runner(orvwsExecutable(), QStringList{"table"} + arguments);
  runner.setInput(input);
  return runner.run();
}

// A file that cannot be opened gives the same empty bytes as an empty file, so callers check for
// expected content and a missing file fails that check.
QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// The standardInput and filesWhole tests pipe kReply or small literals into "orvws table"; the
// other tests send "orvws run" to one demo server. Qt Test calls initTestCase first, and if it
// fails no test function runs, so the tests can rely on the server, environment and catalogue it
// sets.
class TestTableCli : public QObject {
  Q_OBJECT

  DemoServerProcess demo;
  QTemporaryDir home;
  QProcessEnvironment environment;
  QString catalogue;

  // The fixed connection options come first and the test's own arguments follow them. It reads
  // environment and catalogue, so it works only after initTestCase.
  ProcessOutcome run(const QStringList &arguments) {
    return runOrvws(QStringList{"run", "--address=" + QString::fromStdString(demo.baseUrl()), "--user=demo",
                                "--password-env=DEMO_PW", "--firm=1", "--period=1", "--catalogue=" + catalogue,
                                "--no-history"} +
                        arguments,
                    environment, 120000);
  }

private slots:
  void initTestCase() {
    QVERIFY2(demo.start(), qPrintable(demo.errorText()));
    environment = orvwsTestEnvironment(home.path());
    catalogue = qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files";
  }

  // Each row gives the arguments, the input and what must come back. An empty err means that
  // standard error is not compared, not that it must be empty.
  void standardInput_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // kReply holds two lists, result with 3 records and diger with 1, so result is taken. The key
    // x first appears in the second record and becomes the last column. A record without a key
    // leaves its field empty, as in "B,Cam,,[1]". The text =1+2 gets an apostrophe; the number
    // -12.5 does not.
    QTest::newRow("largest list, keys in first-seen order, formula made safe")
        << QStringList{} << kReply << 0 << "kod,adi,tutar,x\r\n'=1+2,Çay,-12.5,\r\nB,Cam,,[1]\r\nİ,ılık,3,\r\n"
        << "";
    QTest::newRow("lists") << QStringList{"--lists"} << kReply << 0 << "result\t3\ndiger\t1\n"
                           << "";
    QTest::newRow("path and semicolon") << QStringList{"--path", "diger", "--delimiter=;"} << kReply << 0
                                        << "a\r\n1\r\n"
                                        << "";
    QTest::newRow("sorted by Turkish collation, descending")
        << QStringList{"--sort", "adi", "--descending"} << kReply << 0
        << "kod,adi,tutar,x\r\nİ,ılık,3,\r\n'=1+2,Çay,-12.5,\r\nB,Cam,,[1]\r\n"
        << "";
    QTest::newRow("filter under Turkish case rules")
        << QStringList{"--filter", "I", "--column", "adi"} << kReply << 0 << "kod,adi,tutar,x\r\nİ,ılık,3,\r\n"
        << "";
    QTest::newRow("the reply itself a list")
        << QStringList{"--path", "."} << QByteArray("[{\"a\":\"x,y\"}]") << 0 << "a\r\n\"x,y\"\r\n"
        << "";
    // Here result is an object, not a list. A reply that cannot give a table ends with exit code
    // 1; a command line that is refused ends with 64, as in the rows further down.
    QTest::newRow("no list") << QStringList{} << QByteArray("{\"code\":\"200\",\"result\":{}}") << 1 << ""
                             << "orvws table: the reply holds no list of records\n";
    QTest::newRow("nothing at the path") << QStringList{"--path", "sonuc"} << kReply << 1 << ""
                                         << "orvws table: the reply has nothing at sonuc\n";
    QTest::newRow("not a list") << QStringList{"--path", "code"} << kReply << 1 << ""
                                << "orvws table: the value at code is not a list\n";
    QTest::newRow("no such column") << QStringList{"--sort", "yok"} << kReply << 1 << ""
                                    << "orvws table: no record has the key 'yok'\n";
    QTest::newRow("reply does not read") << QStringList{} << QByteArray("{\"a\":") << 1 << ""
                                         << "";
    QTest::newRow("two files") << QStringList{"--csv", "a", "--xlsx", "b"} << kReply << 64 << ""
                               << "orvws table: give either --csv or --xlsx (see orvws table --help)\n";
    QTest::newRow("unknown delimiter") << QStringList{"--delimiter", "|"} << kReply << 64 << ""
                                       << "";
    // The warning goes to standard error while the exit code stays 0 and the table is still
    // written. It names kod for 007 and barkod for 0690000000017, whose leading zeros a
    // spreadsheet would drop. The text "-5 TL" gets no apostrophe, but "=1" does.
    QTest::newRow("for a Turkish spreadsheet, the changed columns named")
        << QStringList{"--csv-dialect", "excel-tr"}
        << QByteArray("[{\"kod\":\"007\",\"tutar\":1.5,\"aktif\":true,\"not\":null,\"barkod\":\"0690000000017\"},"
                      "{\"kod\":\"=1\",\"tutar\":-2,\"aktif\":false,\"not\":\"-5 TL\",\"barkod\":\"12\"}]")
        << 0 << "kod;tutar;aktif;not;barkod\r\n007;1,5;DOĞRU;;0690000000017\r\n'=1;-2;YANLIŞ;-5 TL;12\r\n"
        << "orvws table: kod, barkod: bir hesap tablosu baştaki sıfırları siler; Excel olarak kaydedin\n";
    // This dialect accepts a delimiter of its own, keeps the decimal point and writes null as
    // None, where excel-tr leaves the field empty.
    QTest::newRow("for programs") << QStringList{"--csv-dialect=rfc4180", "--delimiter=;"}
                                  << QByteArray("[{\"a\":1.5,\"b\":null,\"c\":\"007\"}]") << 0
                                  << "a;b;c\r\n1.5;None;007\r\n"
                                  << "";
    QTest::newRow("a delimiter for a Turkish spreadsheet")
        << QStringList{"--csv-dialect", "excel-tr", "--delimiter", ","} << kReply << 64 << ""
        << "";
    QTest::newRow("unknown dialect") << QStringList{"--csv-dialect", "excel"} << kReply << 64 << ""
                                     << "";
  }
  void standardInput() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const ProcessOutcome outcome = table(arguments, input);
    QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
    QCOMPARE(outcome.out, out);
    if (!err.isEmpty())
      QCOMPARE(outcome.err, err);
  }

  void filesWhole() {
    QTemporaryDir dir;
    QVERIFY(table({"--csv", dir.filePath("t.csv"), "--delimiter", ";"}, kReply).exitCode == 0);
    // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding of the Turkish letters.
    QVERIFY(readFile(dir.filePath("t.csv"))
                .startsWith("\xEF\xBB\xBF"
                            "kod;adi;tutar;x\r\n"));
    QVERIFY(table({"--xlsx", dir.filePath("t.xlsx")}, kReply).exitCode == 0);
    // An xlsx file is a ZIP archive, and those start with the letters PK.
    QVERIFY(readFile(dir.filePath("t.xlsx")).startsWith("PK"));
    QCOMPARE(table({"--csv", dir.filePath("yok/t.csv")}, kReply).exitCode, 2);
    // Only t.csv and t.xlsx may be there: the failed write into the absent folder yok must leave
    // no stray file here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A read-only file is replaced only with --force.
    QVERIFY(QFile::setPermissions(dir.filePath("t.csv"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // This run uses the default comma, so the header tells which run wrote the file: "kod;adi"
    // means the old content survived the refusal, "kod,adi" that --force replaced it.
    const ProcessOutcome refused = table({"--csv", dir.filePath("t.csv")}, kReply);
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("the file is read-only; give --force to replace it"), qPrintable(refused.err));
    QVERIFY(readFile(dir.filePath("t.csv")).contains("kod;adi"));
    QCOMPARE(table({"--csv", dir.filePath("t.csv"), "--force"}, kReply).exitCode, 0);
    QVERIFY(readFile(dir.filePath("t.csv")).contains("kod,adi"));
  }

  // A batch's table files: two template names that the harmless form of a file name makes one are
  // refused before anything runs; a name near the file system's limit is written.
  void batchTableNames() {
    QTemporaryDir dir;
    QFile shipped(catalogue + "/scf/scf_cari/scf_carikart_listele.json");
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray listing = shipped.readAll();
    // The colon becomes an underscore in a table's file name, so the first two names both lead to
    // scf_x_y.csv. The long one gives 4 + 236 + 4 = 244 characters with .csv; on a file system
    // that allows 255, a temporary name that adds more than 11 would fail.
    for (const QString &name :
         {QString("bir/scf_x:y.json"), QString("iki/scf_x_y.json"), "uzun/scf_" + QString(236, 'a') + ".json"}) {
      QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(name)).path()));
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(listing);
    }
    const ProcessOutcome clash =
        run({"--csv", dir.filePath("tablolar"), dir.filePath("bir/scf_x:y.json"), dir.filePath("iki/scf_x_y.json")});
    QCOMPARE(clash.exitCode, 2);
    QVERIFY2(clash.err.contains("--csv: two templates would save their tables to the same file scf_x_y.csv"),
             qPrintable(clash.err));
    // The listing is also empty when the folder was never created, so either outcome passes.
    QVERIFY(QDir(dir.filePath("tablolar")).entryList(QDir::Files).isEmpty());

    // The second template makes this a batch, so --csv names a folder. Its reply holds no list,
    // which in a batch is no failure: the exit code is 0 and it gets no file.
    const ProcessOutcome longName = run({"--csv", dir.filePath("tablolar"),
                                         dir.filePath("uzun/scf_" + QString(236, 'a') + ".json"), "sis_versiyon.json"});
    QVERIFY2(longName.exitCode == 0, qPrintable(longName.err));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would fail the
    // comparison.
    QCOMPARE(QDir(dir.filePath("tablolar")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"scf_" + QString(236, 'a') + ".csv"});
  }

  void runWritesTables() {
    QTemporaryDir dir;
    // One template: the file named.
    const ProcessOutcome single = run({"scf_carikart_listele.json", "--csv", dir.filePath("cari.csv")});
    QVERIFY2(single.exitCode == 0, qPrintable(single.err));
    const QByteArray csv = readFile(dir.filePath("cari.csv"));
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    // More than two line ends means a header and at least two further lines.
    QVERIFY(csv.count("\r\n") > 2);

    // A single template whose reply holds no list fails its check and writes nothing.
    const ProcessOutcome noList = run({"sis_versiyon.json", "--csv", dir.filePath("versiyon.csv")});
    QCOMPARE(noList.exitCode, 1);
    QVERIFY2(noList.err.contains("the reply holds no list of records; no table was written"), qPrintable(noList.err));
    QVERIFY(!QFile::exists(dir.filePath("versiyon.csv")));

    // A batch: one file a template with a list, in the folder.
    const ProcessOutcome batch = run({"--all", "--xlsx", dir.filePath("tablolar")});
    QVERIFY2(batch.exitCode == 0, qPrintable(batch.err));
    const QStringList files = QDir(dir.filePath("tablolar")).entryList(QDir::Files);
    QVERIFY2(files.contains("scf_carikart_listele.xlsx"), qPrintable(files.join(',')));
    QVERIFY(!files.contains("sis_versiyon.xlsx"));
    for (const QString &file : files)
      QVERIFY2(file.endsWith(".xlsx"), qPrintable(file));
  }

  void runUsage() {
    // The delimiter and the dialect concern CSV only, so giving either with --xlsx is a usage
    // error.
    QCOMPARE(run({"sis_versiyon.json", "--xlsx", "a", "--delimiter", ";"}).exitCode, 64);
    QCOMPARE(run({"sis_versiyon.json", "--xlsx", "a", "--csv-dialect", "excel-tr"}).exitCode, 64);
    QVERIFY(runOrvws({"run", "--help"}).out.contains("--csv FILE"));
  }
};

QTEST_GUILESS_MAIN(TestTableCli)
#include "test_table_cli.moc"
