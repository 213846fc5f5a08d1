// orvws profile, orvws run --profile and --against, against two demo servers whose records differ.
#include "history/historystore.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/orvwsprocess.h"
#include "tests/support/core/processrunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
const QString secret = QStringLiteral("çok-gizli-parola-42");

QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A template of the catalogue's form calling `service`.
QByteArray calling(const QByteArray &service) {
  return "{\"session_id\": \"{session_id}\", \"firma_kodu\": {firma_kodu}, \"donem_kodu\": {donem_kodu}, \"" + service +
         "\": {\"key\": {\"kodu\": \"C000001\"}}}\n";
}

// A catalogue of one template under scf/scf_cari; the folder's path.
QString writeCatalogue(const QTemporaryDir &folder, const QString &name, const QByteArray &body) {
  const QString dir = folder.filePath("scf/scf_cari");
  QDir().mkpath(dir);
  QFile file(dir + "/" + name);
  if (file.open(QIODevice::WriteOnly))
    file.write(body);
  return folder.path();
}
} // namespace

class TestOrvwsProfiles : public QObject {
  Q_OBJECT

  DemoServerProcess demo;      // the usual records
  DemoServerProcess otherDemo; // the same services with other records
  DemoServerProcess liveDemo;  // the server of a live profile, which no test may write to
  QTemporaryDir home;
  QProcessEnvironment environment;
  QString catalogue;

  ProcessOutcome orvws(const QStringList &arguments) { return runOrvws(arguments, environment, 120000); }
  QString profileFile() const { return QDir(home.path()).filePath(".orvwstester-profiles.conf"); }
  QString url(const DemoServerProcess &server) const { return QString::fromStdString(server.baseUrl()); }
  void addProfile(const QString &name, const QString &address, const QStringList &more = {}) {
    const ProcessOutcome added = orvws(QStringList{"profile", "add", name, "--address", address, "--user", "demo",
                                                   "--firm", "1", "--period", "1", "--replace"} +
                                       more);
    QVERIFY2(added.exitCode == 0, qPrintable(added.err));
  }

private slots:
  void initTestCase() {
    QVERIFY2(demo.start(), qPrintable(demo.errorText()));
    QVERIFY2(otherDemo.start({"--data-seed", "7"}), qPrintable(otherDemo.errorText()));
    QVERIFY2(liveDemo.start(), qPrintable(liveDemo.errorText()));
    environment = orvwsTestEnvironment(home.path());
    environment.insert("SECRET_PW", secret);
    catalogue = qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files";
  }

  void init() { QFile::remove(profileFile()); }

  void addListShowRenameRemove() {
    addProfile("Müşteri A test", url(demo), {"--colour", "mavi"});
    addProfile("Müşteri A canlı", url(otherDemo), {"--live"});
    QCOMPARE(orvws({"profile", "add", "Müşteri A test", "--address", url(demo)}).exitCode, 2); // no --replace

    ProcessOutcome list = orvws({"profile", "list"});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.out, QString("Müşteri A test\t%1\tdemo\t1\t1\ttest\nMüşteri A canlı\t%2\tdemo\t1\t1\tcanli\n")
                           .arg(url(demo), url(otherDemo)));

    const ProcessOutcome show = orvws({"profile", "show", "Müşteri A test"});
    QCOMPARE(show.exitCode, 0);
    QVERIFY(show.out.contains("address: " + url(demo) + "\n"));
    QVERIFY(show.out.contains("colour: #1565c0\n"));
    QVERIFY(show.out.contains("live: no\n"));

    QCOMPARE(orvws({"profile", "rename", "Müşteri A test", "Müşteri B test"}).exitCode, 0);
    QCOMPARE(orvws({"profile", "remove", "Müşteri A canlı"}).exitCode, 0);
    list = orvws({"profile", "list"});
    QCOMPARE(list.out, QString("Müşteri B test\t%1\tdemo\t1\t1\ttest\n").arg(url(demo)));
    QCOMPARE(orvws({"profile", "remove", "Müşteri A canlı"}).exitCode, 2);
    QCOMPARE(orvws({"profile", "show", "yok"}).exitCode, 2);
  }

  // Writers that run at once each read, change and write the file: every one that says saved is in it.
  void parallelAddsAreAllKept() {
    constexpr int writers = 20;
    std::vector<std::unique_ptr<ProcessRunner>> runs;
    for (int i = 0; i < writers; ++i) {
      runs.push_back(std::make_unique<ProcessRunner>(
          orvwsExecutable(), QStringList{"profile", "add", QString("P%1").arg(i), "--address",
                                         QString("http://h%1.example/").arg(i), "--user", "demo"}));
      runs.back()->setEnvironment(environment);
    }
    for (auto &run : runs)
      QVERIFY(run->start());
    for (auto &run : runs) {
      const ProcessOutcome outcome = run->finish(120000);
      QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    }
    const ProcessOutcome list = orvws({"profile", "list"});
    QCOMPARE(list.exitCode, 0);
    QStringList names;
    for (const QString &line : list.out.split('\n', Qt::SkipEmptyParts))
      names << line.section('\t', 0, 0);
    names.sort();
    QStringList expected;
    for (int i = 0; i < writers; ++i)
      expected << QString("P%1").arg(i);
    expected.sort();
    QCOMPARE(names, expected);
  }

  void noSecretInTheFileOrShown() {
    // With a credential store the secrets go there (0), without one the profile is kept and the
    // failure said (2); either way neither the file nor show holds them.
    const ProcessOutcome added =
        orvws({"profile", "add", "gizli", "--address", url(demo), "--user", "demo", "--password-env", "SECRET_PW",
               "--api-key-env", "SECRET_PW", "--key-pass-env", "SECRET_PW"});
    QVERIFY2(added.exitCode == 0 || added.exitCode == 2, qPrintable(added.err));
    const QByteArray file = readAll(profileFile());
    QVERIFY(file.contains("[gizli]"));
    QVERIFY(!file.contains(secret.toUtf8()));
    const ProcessOutcome show = orvws({"profile", "show", "gizli"});
    QCOMPARE(show.exitCode, 0);
    QVERIFY(!show.out.contains(secret) && !show.err.contains(secret));
    QVERIFY(!added.err.contains(secret));
  }

  void usageFaults_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no subcommand") << QStringList{"profile"};
    QTest::newRow("unknown subcommand") << QStringList{"profile", "frob", "x"};
    QTest::newRow("no address") << QStringList{"profile", "add", "x"};
    QTest::newRow("reserved name") << QStringList{"profile", "add", "DEFAULT", "--address", "http://h/"};
    QTest::newRow("password on the command line")
        << QStringList{"profile", "add", "x", "--address", "http://h/", "--password", "p"};
    QTest::newRow("bad colour") << QStringList{"profile", "add", "x", "--address", "http://h/", "--colour", "pembe"};
    QTest::newRow("password in the address")
        << QStringList{"profile", "add", "x", "--address", "http://demo:SECRET@h/"};
    QTest::newRow("password in an address with port and path")
        << QStringList{"profile", "add", "x", "--address", "https://demo:SECRET@h:8443/ws/", "--replace"};
    QTest::newRow("against without a second password source")
        << QStringList{"run", "--against-password-env", "X", "--all"};
    QTest::newRow("against with compare") << QStringList{"run", "--against", "B", "--compare", "/tmp", "--all"};
  }

  void usageFaults() {
    QFETCH(QStringList, arguments);
    const ProcessOutcome outcome = orvws(arguments);
    QVERIFY2(outcome.exitCode == 64, qPrintable(outcome.err));
    QVERIFY(!QFile::exists(profileFile()));
    QVERIFY(!outcome.err.contains("SECRET"));
  }

  // A file written by hand (or by an older build) may hold a password in an address: list and show
  // print it masked, and say so.
  void passwordInTheFileIsMasked() {
    QFile file(profileFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[eski]\nwsadres = http://demo:SECRET@host/\nkullaniciadi = demo\n");
    file.close();
    const ProcessOutcome list = orvws({"profile", "list"});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.out, QString("eski\thttp://demo:***@host/\tdemo\t\t\ttest\n"));
    const ProcessOutcome show = orvws({"profile", "show", "eski"});
    QCOMPARE(show.exitCode, 0);
    QVERIFY(show.out.contains("address: http://demo:***@host/\n"));
    for (const ProcessOutcome &outcome : {list, show}) {
      QVERIFY(!outcome.out.contains("SECRET") && !outcome.err.contains("SECRET"));
      QVERIFY2(outcome.err.contains("holds a password") && outcome.err.contains(profileFile()),
               qPrintable(outcome.err));
    }
  }

  void addKeepsHandWrittenLines() {
    QFile file(profileFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("; sunucularım\n\n# A: VPN gerekir\n[A]\nwsadres = http://a/\n");
    file.close();
    addProfile("B", "http://b/");
    const QByteArray text = readAll(profileFile());
    QVERIFY2(text.startsWith("; sunucularım\n\n# A: VPN gerekir\n[A]\nwsadres = http://a/\n"), text.constData());
    QVERIFY(text.contains("[B]\nwsadres = http://b/\n"));
  }

  // A profile file that others can write is not read, with what to do, as ssh does.
  void fileWritableByOthersIsRefused() {
    addProfile("A", url(demo));
    QVERIFY(QFile::setPermissions(profileFile(), QFile::permissions(profileFile()) | QFileDevice::WriteOther));
    const ProcessOutcome list = orvws({"profile", "list"});
    QCOMPARE(list.exitCode, 2);
    QVERIFY2(list.err.contains("chmod 600 " + profileFile()), qPrintable(list.err));
    QCOMPARE(list.out, QString());
    const ProcessOutcome run = orvws({"run", "--profile", "A", "--password-env", "DEMO_PW", "--catalogue", catalogue,
                                      "--no-history", "scf_carikart_listele.json"});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("chmod 600"), qPrintable(run.err));
    QCOMPARE(orvws({"profile", "add", "B", "--address", url(demo)}).exitCode, 2);
    QFile::setPermissions(profileFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(orvws({"profile", "list"}).out.count('\n'), 1);
  }

  void runWithProfile() {
    addProfile("A", url(demo));
    ProcessOutcome run = orvws({"run", "--profile", "A", "--password-env", "DEMO_PW", "--catalogue", catalogue,
                                "--no-history", "scf_carikart_listele.json"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(run.out.contains("'kodu': 'C"));

    // What the command line gives wins over the profile.
    addProfile("nowhere", "http://127.0.0.1:1/");
    run = orvws({"run", "--profile", "nowhere", "--address", url(demo), "--password-env", "DEMO_PW", "--catalogue",
                 catalogue, "--no-history", "scf_carikart_listele.json"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    run = orvws({"run", "--profile", "yok", "--password-env", "DEMO_PW", "--catalogue", catalogue,
                 "scf_carikart_listele.json"});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("no profile named \"yok\" (there are: A, nowhere)"), qPrintable(run.err));

    // The sample of a profile is sent to its server.
    const ProcessOutcome sample =
        orvws({"sample", "--profile", "A", "--catalogue", catalogue, "curl", "scf_carikart_listele.json"});
    QVERIFY2(sample.exitCode == 0, qPrintable(sample.err));
    QVERIFY(sample.out.contains(url(demo) + "scf/json"));
  }

  void liveProfileRefusesWrites_data() {
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("a deleting template named") << QStringList{"scf_carikart_sil.json"} << 64;
    QTest::newRow("among reading ones") << QStringList{"scf_carikart_listele.json", "scf_stokkart_kaydet.json"} << 64;
    QTest::newRow("reading only") << QStringList{"scf_carikart_listele.json"} << 0;
    QTest::newRow("all: writes skipped as in any batch") << QStringList{"--all"} << 0;
    QTest::newRow("with writes") << QStringList{"--with-writes", "scf_carikart_sil.json"} << -1;
  }

  void liveProfileRefusesWrites() {
    QFETCH(QStringList, selection);
    QFETCH(int, exitCode);
    addProfile("canlı", url(demo), {"--live"});
    const ProcessOutcome run = orvws(QStringList{"run", "--profile", "canlı", "--password-env", "DEMO_PW",
                                                 "--catalogue", catalogue, "--no-history"} +
                                     selection);
    if (exitCode == 64) {
      QCOMPARE(run.exitCode, 64);
      QVERIFY2(run.err.contains("is a live (canli) server") && run.err.contains("--with-writes"), qPrintable(run.err));
      QVERIFY(demo.lastRequest("/sis/json").empty() || !run.err.contains("logged"));
      QCOMPARE(run.out, QString());
    } else if (exitCode >= 0) {
      QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    } else {
      QVERIFY2(run.exitCode != 64 && run.exited(), qPrintable(run.err));
      QVERIFY(!run.err.contains("is a live (canli) server"));
    }
  }

  // Every spelling of a write in the name or in the service the body calls, and every way of pointing
  // the run at the live server's address, is refused before the server is asked anything.
  void liveRefusesEverySpelling_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("connection"); // %1: the live server's port
    const QStringList liveProfile{"--profile", "canlı"};
    const QByteArray deleting = calling("scf_carikart_sil");
    QTest::newRow("_Sil") << "scf_carikart_Sil.json" << deleting << liveProfile;
    QTest::newRow("_silme") << "scf_carikart_silme.json" << deleting << liveProfile;
    QTest::newRow("_guncelleme") << "scf_carikart_guncelleme.json" << calling("scf_carikart_guncelleme") << liveProfile;
    QTest::newRow("_delete") << "scf_carikart_delete.json" << deleting << liveProfile;
    QTest::newRow("carikartsil") << "carikartsil.json" << deleting << liveProfile;
    QTest::newRow("_kaydet2") << "scf_carikart_kaydet2.json" << calling("scf_carikart_kaydet") << liveProfile;
    QTest::newRow("space before sil") << "scf_carikart sil.json" << deleting << liveProfile;
    QTest::newRow("_goster calling _sil") << "scf_carikart_goster.json" << deleting << liveProfile;
    QTest::newRow("a body that does not read")
        << "scf_carikart_goster.json" << QByteArray("{\"scf_carikart_sil\": {") << liveProfile;
    QTest::newRow("--profile testB --address of the live one")
        << "scf_carikart_Sil.json" << deleting
        << QStringList{"--profile", "testB", "--address", "http://127.0.0.1:%1/"};
    QTest::newRow("--profile testB --address LOCALHOST")
        << "scf_carikart_Sil.json" << deleting
        << QStringList{"--profile", "testB", "--address", "http://LOCALHOST:%1/"};
    QTest::newRow("no profile, the live address spelt otherwise")
        << "scf_carikart_sil.json" << deleting
        << QStringList{"--address", "HTTP://localhost:%1", "--user", "demo", "--firm", "1", "--period", "1"};
    QTest::newRow("--against the live profile")
        << "scf_carikart_Sil.json" << deleting
        << QStringList{"--profile", "testB", "--against", "canlı", "--against-password-env", "DEMO_PW"};
  }

  void liveRefusesEverySpelling() {
    QFETCH(QString, name);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, connection);
    addProfile("canlı", url(liveDemo), {"--live"});
    addProfile("testB", url(demo));
    for (QString &argument : connection)
      argument = argument.arg(liveDemo.port());
    QTemporaryDir folder;
    const ProcessOutcome run = orvws(QStringList{"run"} + connection +
                                     QStringList{"--password-env", "DEMO_PW", "--catalogue",
                                                 writeCatalogue(folder, name, body), "--no-history", name});
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.contains("is a live (canli) server") && run.err.contains(name), qPrintable(run.err));
    QCOMPARE(liveDemo.lastRequest("/sis/json"), std::string()); // not even a login
    QCOMPARE(liveDemo.lastRequest("/scf/json"), std::string());
  }

  // In a folder on a live profile, a template whose body deletes is skipped like any write.
  void liveFolderSkipsADeletingBody() {
    addProfile("canlı", url(liveDemo), {"--live"});
    QTemporaryDir folder;
    const ProcessOutcome run = orvws({"run", "--profile", "canlı", "--password-env", "DEMO_PW", "--catalogue",
                                      writeCatalogue(folder, "scf_carikart_goster.json", calling("scf_carikart_sil")),
                                      "--no-history", "scf/"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains("skipped") && run.err.contains("writes data ('sil' in scf_carikart_sil"),
             qPrintable(run.err));
    QCOMPARE(liveDemo.lastRequest("/scf/json"), std::string());
  }

  void twoServersCompared() {
    addProfile("A", url(demo));
    addProfile("B", url(otherDemo));
    QTemporaryDir reports;
    const ProcessOutcome run =
        orvws({"run", "--profile", "A", "--against", "B", "--password-env", "DEMO_PW", "--against-password-env",
               "DEMO_PW", "--catalogue", catalogue, "--junit", reports.filePath("junit.xml"), "--json",
               reports.filePath("runs.json"), "scf_carikart_listele.json", "sis_yetkili_firma_donem_sube_depo.json"});
    QVERIFY2(run.exitCode == 1, qPrintable(run.err));
    QVERIFY2(run.err.contains(
                 QRegularExpression("^scf_carikart_listele\\.json +failed", QRegularExpression::MultilineOption)),
             qPrintable(run.err));
    QVERIFY(run.err.contains("the replies of A and B differ"));
    QVERIFY(run.err.contains("--- A") && run.err.contains("+++ B") && run.err.contains("@@ -"));
    QVERIFY(run.err.contains(
        QRegularExpression("^sis_yetkili_firma_donem_sube_depo\\.json +passed", QRegularExpression::MultilineOption)));
    QVERIFY(run.err.contains("A against B: 1 the same, 1 differ or failed, 0 errors, 0 skipped"));

    const QByteArray junit = readAll(reports.filePath("junit.xml"));
    QVERIFY(junit.contains("tests=\"2\"") && junit.contains("failures=\"1\""));
    const QJsonObject json = QJsonDocument::fromJson(readAll(reports.filePath("runs.json"))).object();
    QCOMPARE(json.value("runs").toArray().size(), 2);

    // Both runs of each template are in the history under their profiles.
    HistoryStore history(
        HistoryStore::defaultFile(std::filesystem::path(home.path().toStdString()) / "data" / "OrvWSTester"));
    QStringList profiles;
    for (const RunSummary &summary : history.list("scf_carikart_listele"))
      profiles << QString::fromStdString(summary.profile.value_or("-"));
    profiles.sort();
    QCOMPARE(profiles, (QStringList{"A", "B"}));

    // The same server twice: nothing differs.
    addProfile("A2", url(demo));
    const ProcessOutcome same =
        orvws({"run", "--profile", "A", "--against", "A2", "--password-env", "DEMO_PW", "--against-password-env",
               "DEMO_PW", "--catalogue", catalogue, "--no-history", "scf_carikart_listele.json"});
    QVERIFY2(same.exitCode == 0, qPrintable(same.err));
  }

  // With a credential store (scripts/with-keyring), the passwords that profile add stored serve both
  // sides of a run; the secret is in neither the file nor what show prints.
  void storedPasswordsServeTheRun() {
    const ProcessOutcome added = orvws({"profile", "add", "A", "--address", url(demo), "--user", "demo", "--firm", "1",
                                        "--period", "1", "--password-env", "DEMO_PW"});
    if (added.exitCode == 2)
      QSKIP("no credential store here (run under scripts/with-keyring)");
    QVERIFY2(added.exitCode == 0, qPrintable(added.err));
    QCOMPARE(orvws({"profile", "add", "B", "--address", url(otherDemo), "--user", "demo", "--firm", "1", "--period",
                    "1", "--password-env", "DEMO_PW"})
                 .exitCode,
             0);
    QVERIFY(orvws({"profile", "show", "A"}).out.contains("password: stored\n"));
    const ProcessOutcome run = orvws({"run", "--profile", "A", "--against", "B", "--catalogue", catalogue,
                                      "--no-history", "scf_carikart_listele.json"});
    QVERIFY2(run.exitCode == 1, qPrintable(run.err));
    QVERIFY(run.err.contains("the replies of A and B differ"));
    QCOMPARE(orvws({"profile", "remove", "A"}).exitCode, 0);
    QVERIFY(orvws({"profile", "add", "A", "--address", url(demo)}).exitCode == 0);
    QVERIFY(orvws({"profile", "show", "A"}).out.contains("password: not stored\n")); // removed with its profile
    orvws({"profile", "remove", "A"});
    orvws({"profile", "remove", "B"});
  }

  void againstWithoutPassword() {
    addProfile("A", url(demo));
    addProfile("B", url(otherDemo));
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const ProcessOutcome run = orvws({"run", "--profile", "A", "--against", "B", "--password-env", "DEMO_PW",
                                      "--catalogue", catalogue, "--no-history", "scf_carikart_listele.json"});
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("profile \"B\"") && run.err.contains("--against-password-env"), qPrintable(run.err));
  }
};

QTEST_GUILESS_MAIN(TestOrvwsProfiles)
#include "test_orvws_profiles.moc"
