// The file a batch writes a template's table to stays in the folder given, whatever the name.
#include "batch/tableoutput.h"

#include <QtTest>

// Feeds template names to tableFileName with the extension .csv and checks that each result is one
// plain file name: a trailing .json gives way to .csv, and characters that could lead to another
// folder or drive become underscores.
class TestTableFileName : public QObject {
  Q_OBJECT
private slots:
  void names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("template") << "scf_carikart_listele.json"
                              << "scf_carikart_listele.csv";
    QTest::newRow("Turkish letters") << "çğış_listele.json"
                                     << "çğış_listele.csv";
    // Without .json the name is "..", which gets an underscore in front before the extension is
    // added: "_" + ".." + ".csv".
    QTest::newRow("parent folder") << "...json"
                                   << "_...csv";
    // Taking .json off here would leave an empty name, so it stays.
    QTest::newRow("only the extension") << ".json"
                                        << ".json.csv";
    QTest::newRow("dot dot") << ".."
                             << "_...csv";
    QTest::newRow("separators") << "../../etc/passwd.json"
                                << ".._.._etc_passwd.csv";
    QTest::newRow("backslash and drive") << "C:\\x\\y.json"
                                         << "C__x_y.csv";
    QTest::newRow("control character") << QString("a\nb.json") << "a_b.csv";
  }
  void names() {
    QFETCH(QString, name);
    const QString file = QString::fromStdString(tableFileName(name.toStdString(), ".csv"));
    QVERIFY(!file.contains('/') && !file.contains('\\') && file != "." && file != "..");
    QTEST(file, "file");
  }
};

QTEST_APPLESS_MAIN(TestTableFileName)
#include "test_tablefilename.moc"
