// orvws run saving replies and comparing with them: a difference fails with its lines, ignored keys,
// a missing saved reply, and the files replies are saved to by name.
#include "tests/batch/batchrunfixture.h"
#include "tests/support/core/testfolders.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestOrvwsSavedReplies : public OrvwsBatchFixture {
  Q_OBJECT

private slots:
  void initTestCase() { setUp(); }

  void savedRepliesCompared() {
    QTemporaryDir saved;
    QVERIFY(run({"--all", "--save-replies", saved.path()}).exitCode == 0);
    QCOMPARE(QDir(saved.path()).entryList(QDir::Files).size(), 8);
    const ProcessOutcome same = run({"--all", "--compare", saved.path()});
    QVERIFY2(same.exitCode == 0, qPrintable(same.err));

    // Someone's server now answers differently in one member.
    QFile file(saved.filePath("sis_versiyon.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    QVERIFY(text.contains("'urun': 'OrvWS Demo Sunucusu'"));
    text.replace("'urun': 'OrvWS Demo Sunucusu'", "'urun': 'Eski Sunucu'");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();

    QTemporaryDir reports;
    const ProcessOutcome differs = run({"--all", "--compare", saved.path(), "--junit", reports.filePath("j.xml")});
    QCOMPARE(differs.exitCode, 1);
    QVERIFY2(differs.err.contains("    -            'urun': 'Eski Sunucu',"), qPrintable(differs.err));
    QVERIFY2(differs.err.contains("    +            'urun': 'OrvWS Demo Sunucusu',"), qPrintable(differs.err));
    QVERIFY(differs.err.contains("7 passed, 1 failed"));
    const Junit junit = readJunit(reports.filePath("j.xml"));
    QCOMPARE(junit.failureTypes, QStringList{"comparison"});

    const ProcessOutcome ignored = run({"--all", "--compare", saved.path(), "--ignore-key", "urun"});
    QVERIFY2(ignored.exitCode == 0, qPrintable(ignored.err));

    // A template whose saved reply is missing fails; it is not taken for the same.
    QVERIFY(QFile::remove(saved.filePath("sis_versiyon.txt")));
    const ProcessOutcome missing = run({"sis_versiyon.json", "--compare", saved.path()});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.contains("no saved reply"));
  }

  // Replies are saved by file name: a name near the file system's limit, one file name in two folders.
  void saveRepliesByName_data() {
    QTest::addColumn<QStringList>("templates"); // a name of the shipped catalogue, or a file made for the row
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected");               // in standard error
    QTest::addColumn<QStringList>("saved");              // the save folder's files afterwards
    const QString longName = "sis_" + QString(240, 'a'); // 249 bytes with ".json"
    QTest::newRow("a name of 249 bytes") << QStringList{"uzun/" + longName + ".json"} << 0 << "saniye sürdü"
                                         << QStringList{longName + ".txt"};
    QTest::newRow("one file name in two folders")
        << QStringList{"bir/sis_versiyon.json", "iki/sis_versiyon.json"} << 2
        << "--save-replies: two templates would save their replies to the same file sis_versiyon.txt: "
        << QStringList{"sis_versiyon.txt"};
    QTest::newRow("a catalogue name and a file outside it")
        << QStringList{"sis_versiyon.json", "disarida/sis_versiyon.json"} << 2
        << "would save their replies to the same file sis_versiyon.txt" << QStringList{"sis_versiyon.txt"};
    QTest::newRow("one template named twice")
        << QStringList{"sis_versiyon.json", "CATALOGUE/sis/sis_genel/sis_versiyon.json"} << 0 << "1 passed"
        << QStringList{"sis_versiyon.txt"};
  }

  void saveRepliesByName() {
    QFETCH(QStringList, templates);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    QFETCH(QStringList, saved);
    QTemporaryDir files;
    QStringList arguments;
    for (const QString &name : templates) {
      if (name.startsWith("CATALOGUE/")) {
        arguments << catalogue + name.mid(9);
      } else if (name.contains('/')) {
        QVERIFY(writeFile(files.filePath(name), "{'session_id': '{session_id}', 'sis_versiyon': {}}\n"));
        arguments << files.filePath(name);
      } else {
        arguments << name;
      }
    }
    QTemporaryDir folder;
    const QByteArray earlier = "an earlier reply\n";
    QVERIFY(writeFile(folder.filePath("sis_versiyon.txt"), earlier));
    const ProcessOutcome outcome = run(QStringList{"--save-replies", folder.path()} + arguments);
    QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(expected), qPrintable(outcome.err));
    if (!saved.contains("sis_versiyon.txt"))
      saved << "sis_versiyon.txt"; // the earlier one, left alone
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), saved);
    const QByteArray reply = readFileBytes(folder.filePath(saved.first()));
    if (exitCode == 0)
      QVERIFY2(reply.startsWith("{'code': '200',"), reply.constData());
    else
      QCOMPARE(reply, earlier); // nothing overwritten
  }
};

QTEST_GUILESS_MAIN(TestOrvwsSavedReplies)
#include "test_orvws_savedreplies.moc"
