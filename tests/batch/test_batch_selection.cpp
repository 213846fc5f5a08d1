// Which templates a batch run takes: the services, modules, includes and excludes given, the writes
// left out, and the file name patterns.
#include "batch/batchplan.h"
#include "common/utf8path.h"
#include "tests/batch/stringlists.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A catalogue of a few templates in three modules, with writes, variants and the session templates.
void makeCatalogue(const QString &root) {
  const char *files[] = {"sis/sis_genel/login.json",
                         "sis/sis_genel/logout.json",
                         "sis/sis_genel/sis_versiyon.json",
                         "scf/scf_cari/scf_carikart_listele.json",
                         "scf/scf_cari/scf_carikart_kaydet.json",
                         "scf/scf_fatura/scf_fatura_ekle@dovizli.json",
                         "scf/scf_fatura/scf_fatura_ekle.json",
                         "scf/scf_fatura/scf_fatura_listele.json",
                         "bcs/bcs_banka/bcs_banka_listele.json"};
  for (const char *file : files) {
    const QString path = root + "/" + file;
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
      out.write("{}\n");
  }
}

// "name" for a template that runs, "name (skipped)" for one that is left out.
QStringList planned(const BatchPlan &plan) {
  QStringList names;
  for (const PlannedTemplate &t : plan.templates)
    names << QString::fromStdString(t.name) + (t.skipReason.empty() ? "" : " (skipped)");
  return names;
}
} // namespace

class TestBatchSelection : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { makeCatalogue(catalogue.path()); }

  void selection_data();
  void selection();
  void selectionFaults_data();
  void selectionFaults();
  void modules_data();
  void modules();
  void globs_data();
  void globs();

private:
  QTemporaryDir catalogue;
};

void TestBatchSelection::selection_data() {
  QTest::addColumn<QStringList>("services");
  QTest::addColumn<bool>("all");
  QTest::addColumn<QStringList>("include");
  QTest::addColumn<QStringList>("exclude");
  QTest::addColumn<bool>("withWrites");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<bool>("batch");
  const QStringList none;
  QTest::newRow("whole catalogue in tree order, writes and session calls skipped")
      << none << true << none << none << false
      << QStringList{"bcs_banka_listele.json",
                     "scf_carikart_kaydet.json (skipped)",
                     "scf_carikart_listele.json",
                     "scf_fatura_ekle.json (skipped)",
                     "scf_fatura_ekle@dovizli.json (skipped)",
                     "scf_fatura_listele.json",
                     "login.json (skipped)",
                     "logout.json (skipped)",
                     "sis_versiyon.json"}
      << true;
  QTest::newRow("with writes, the session calls stay skipped")
      << none << true << none << none << true
      << QStringList{"bcs_banka_listele.json", "scf_carikart_kaydet.json",     "scf_carikart_listele.json",
                     "scf_fatura_ekle.json",   "scf_fatura_ekle@dovizli.json", "scf_fatura_listele.json",
                     "login.json (skipped)",   "logout.json (skipped)",        "sis_versiyon.json"}
      << true;
  QTest::newRow("module folder") << QStringList{"scf/"} << false << none << none << false
                                 << QStringList{"scf_carikart_kaydet.json (skipped)", "scf_carikart_listele.json",
                                                "scf_fatura_ekle.json (skipped)",
                                                "scf_fatura_ekle@dovizli.json (skipped)", "scf_fatura_listele.json"}
                                 << true;
  QTest::newRow("folder below a module") << QStringList{"scf/scf_cari"} << false << none << none << false
                                         << QStringList{"scf_carikart_kaydet.json (skipped)",
                                                        "scf_carikart_listele.json"}
                                         << true;
  QTest::newRow("named one by one: always run, in catalogue order, once")
      << QStringList{"sis_versiyon.json", "scf_carikart_kaydet.json", "logout.json", "sis_versiyon.json"} << false
      << none << none << false << QStringList{"scf_carikart_kaydet.json", "logout.json", "sis_versiyon.json"} << true;
  QTest::newRow("one template is no batch") << QStringList{"sis_versiyon.json"} << false << none << none << false
                                            << QStringList{"sis_versiyon.json"} << false;
  QTest::newRow("named and through a folder: named wins")
      << QStringList{"scf/scf_cari/", "scf_carikart_kaydet.json"} << false << none << none << false
      << QStringList{"scf_carikart_kaydet.json", "scf_carikart_listele.json"} << true;
  QTest::newRow("include") << none << true << QStringList{"*_listele.json"} << none << false
                           << QStringList{"bcs_banka_listele.json", "scf_carikart_listele.json",
                                          "scf_fatura_listele.json"}
                           << true;
  QTest::newRow("include and exclude, repeated")
      << none << true << QStringList{"scf_*", "bcs_*"} << QStringList{"*fatura*", "*kaydet*"} << false
      << QStringList{"bcs_banka_listele.json", "scf_carikart_listele.json"} << true;
}

void TestBatchSelection::selection() {
  QFETCH(QStringList, services);
  QFETCH(bool, all);
  QFETCH(QStringList, include);
  QFETCH(QStringList, exclude);
  QFETCH(bool, withWrites);
  QFETCH(QStringList, expected);
  QFETCH(bool, batch);
  BatchSelection selection;
  selection.services = toStd(services);
  selection.all = all;
  selection.include = toStd(include);
  selection.exclude = toStd(exclude);
  selection.withWrites = withWrites;
  const BatchPlan plan = planBatch(selection, pathFromUtf8(catalogue.path().toStdString()));
  QCOMPARE(planned(plan), expected);
  QCOMPARE(plan.batch, batch);
}

void TestBatchSelection::selectionFaults_data() {
  QTest::addColumn<QStringList>("services");
  QTest::addColumn<QString>("module");
  QTest::addColumn<QString>("expected");
  QTest::newRow("unknown name") << QStringList{"yok.json"} << ""
                                << "no template yok.json in";
  QTest::newRow("missing file") << QStringList{"/no/such/dir/a.json"} << ""
                                << "no template file /no/such/dir/a.json";
  QTest::newRow("empty folder") << QStringList{"bos/"} << ""
                                << "no template below";
  QTest::newRow("module with a separator") << QStringList{"sis_versiyon.json"} << "s/x"
                                           << "--module needs";
  QTest::newRow("module of four letters") << QStringList{"sis_versiyon.json"} << "scff"
                                          << "--module needs";
}

void TestBatchSelection::selectionFaults() {
  QFETCH(QStringList, services);
  QFETCH(QString, module);
  QFETCH(QString, expected);
  QDir(catalogue.path()).mkpath("bos");
  BatchSelection selection;
  selection.services = toStd(services);
  selection.module = module.toStdString();
  try {
    planBatch(selection, pathFromUtf8(catalogue.path().toStdString()));
    QFAIL("no fault");
  } catch (const std::exception &fault) {
    QVERIFY2(QString(fault.what()).contains(expected), fault.what());
  }
}

void TestBatchSelection::modules_data() {
  QTest::addColumn<QString>("file"); // under the catalogue (CAT/) or elsewhere (OUT/)
  QTest::addColumn<QString>("module");
  QTest::addColumn<QString>("expected"); // relative path, with "/" for the separator
  QTest::newRow("in the catalogue") << "CAT/scf/scf_cari/scf_carikart_listele.json"
                                    << ""
                                    << "scf/scf_cari/scf_carikart_listele.json";
  // Outside the catalogue the folders above the file say nothing about its module.
  QTest::newRow("outside, module from the name") << "OUT/work/copies/bcs_banka_listele.json"
                                                 << ""
                                                 << "bcs_banka_listele.json";
  QTest::newRow("outside, module given") << "OUT/work/copies/bcs_banka_listele.json"
                                         << "scf"
                                         << "scf/bcs_banka_listele.json";
  QTest::newRow("in the catalogue, module given") << "CAT/scf/scf_cari/scf_carikart_listele.json"
                                                  << "bcs"
                                                  << "bcs/scf_carikart_listele.json";
}

void TestBatchSelection::modules() {
  QFETCH(QString, file);
  QFETCH(QString, module);
  QFETCH(QString, expected);
  QTemporaryDir elsewhere;
  file.replace("CAT/", catalogue.path() + "/").replace("OUT/", elsewhere.path() + "/");
  QDir().mkpath(QFileInfo(file).path());
  QFile(file).open(QIODevice::WriteOnly);
  BatchSelection selection;
  selection.services = {file.toStdString()};
  selection.module = module.toStdString();
  const BatchPlan plan = planBatch(selection, pathFromUtf8(catalogue.path().toStdString()));
  QCOMPARE(plan.templates.size(), std::size_t(1));
  QCOMPARE(QString::fromStdString(plan.templates[0].relativePath).replace(QDir::separator(), '/'), expected);
}

void TestBatchSelection::globs_data() {
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("matches");
  QTest::newRow("star") << "scf_*.json"
                        << "scf_carikart_listele.json" << true;
  QTest::newRow("star matches nothing") << "scf_*listele.json"
                                        << "scf_listele.json" << true;
  QTest::newRow("whole name only") << "scf"
                                   << "scf_carikart_listele.json" << false;
  QTest::newRow("question mark takes a whole character") << "?ek.json"
                                                         << "çek.json" << true;
  QTest::newRow("set") << "[bs]cf_*"
                       << "scf_x.json" << true;
  QTest::newRow("negated set") << "[!bs]cf_*"
                               << "scf_x.json" << false;
  QTest::newRow("range") << "sc[a-g]_*"
                         << "scf_x.json" << true;
  QTest::newRow("unclosed bracket stands for itself") << "a[b"
                                                      << "a[b" << true;
  QTest::newRow("several stars backtrack") << "*_*_listele.json"
                                           << "scf_cari_kart_listele.json" << true;
  QTest::newRow("many stars stay fast") << QString("*a").repeated(40) << QString("a").repeated(39) + "b" << false;
}

void TestBatchSelection::globs() {
  QFETCH(QString, pattern);
  QFETCH(QString, name);
  QFETCH(bool, matches);
  QCOMPARE(globMatch(pattern.toStdString(), name.toStdString()), matches);
}

QTEST_GUILESS_MAIN(TestBatchSelection)
#include "test_batch_selection.moc"
