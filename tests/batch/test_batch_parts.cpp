// The pieces of a batch run: the command line, which templates run, the reports and the comparison.
#include "batch/batchplan.h"
#include "batch/batchreport.h"
#include "batch/replycheck.h"
#include "batch/timelimits.h"
#include "commandline/options.h"
#include "common/utf8path.h"
#include "history/replydiff.h"
#include "values/replyformat.h"
#include "values/replyreader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <QXmlStreamReader>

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

std::vector<std::string> toStd(const QStringList &list) {
  std::vector<std::string> out;
  for (const QString &item : list)
    out.push_back(item.toStdString());
  return out;
}
} // namespace

class TestBatchParts : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { makeCatalogue(catalogue.path()); }

  void arguments_data();
  void arguments();
  void selection_data();
  void selection();
  void selectionFaults_data();
  void selectionFaults();
  void modules_data();
  void modules();
  void globs_data();
  void globs();
  void junitReport();
  void jsonReport();
  void unfinishedReportLeavesNothing();
  void comparison_data();
  void comparison();
  void longDifferenceIsCut();
  void timeLimits_data();
  void timeLimits();

private:
  QTemporaryDir catalogue;
};

void TestBatchParts::arguments_data() {
  QTest::addColumn<QStringList>("given");
  QTest::addColumn<QString>("expected"); // firm|timing|rest, or "usage: <text>"
  QTest::newRow("value as the next argument") << QStringList{"--firm", "1", "a.json"} << "1|0|a.json";
  QTest::newRow("value after an equals sign") << QStringList{"--firm=1", "a.json"} << "1|0|a.json";
  QTest::newRow("empty value after an equals sign") << QStringList{"--firm=", "a.json"} << "|0|a.json";
  QTest::newRow("value holding an equals sign") << QStringList{"--firm=a=b"} << "a=b|0|";
  QTest::newRow("flag") << QStringList{"--timing", "a.json"} << "-|1|a.json";
  QTest::newRow("options end at --") << QStringList{"--", "--firm"} << "-|0|--firm";
  QTest::newRow("missing value") << QStringList{"a.json", "--firm"} << "usage: --firm needs a value";
  QTest::newRow("flag with a value") << QStringList{"--timing=1"} << "usage: --timing takes no value";
  QTest::newRow("unknown option") << QStringList{"--frim=1"} << "usage: unknown option --frim";
  QTest::newRow("prefix of an option is not the option")
      << QStringList{"--firmx", "1"} << "usage: unknown option --firmx";
}

void TestBatchParts::arguments() {
  QFETCH(QStringList, given);
  QFETCH(QString, expected);
  std::optional<std::string> firm;
  bool timing = false;
  QStringList rest;
  try {
    Arguments args(toStd(given));
    while (!args.done())
      if (auto v = args.value("--firm"))
        firm = *v;
      else if (args.flag("--timing"))
        timing = true;
      else
        rest << QString::fromStdString(args.positional());
  } catch (const UsageError &error) {
    QCOMPARE(QString("usage: ") + error.what(), expected);
    return;
  }
  QCOMPARE(QString("%1|%2|%3").arg(firm ? QString::fromStdString(*firm) : "-").arg(timing).arg(rest.join(",")),
           expected);
}

void TestBatchParts::selection_data() {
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

void TestBatchParts::selection() {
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

void TestBatchParts::selectionFaults_data() {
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

void TestBatchParts::selectionFaults() {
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

void TestBatchParts::modules_data() {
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

void TestBatchParts::modules() {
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

void TestBatchParts::globs_data() {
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

void TestBatchParts::globs() {
  QFETCH(QString, pattern);
  QFETCH(QString, name);
  QFETCH(bool, matches);
  QCOMPARE(globMatch(pattern.toStdString(), name.toStdString()), matches);
}

namespace {
std::vector<ServiceResult> sampleResults() {
  ServiceResult passed;
  passed.name = "scf_carikart_listele.json";
  passed.module = "scf";
  passed.code = "200";
  passed.httpStatus = 200;
  passed.seconds = 0.25;
  passed.replyBytes = 2048;
  passed.records = 25;
  passed.phases = PhaseTimes{0, 0.001, 0, 0, 0.2, 0.049, 0.25};
  ServiceResult failed = passed;
  failed.name = "scf_<fatura>&.json";
  failed.outcome = ServiceResult::Outcome::Failed;
  failed.failureKind = "code";
  failed.description = "code '500' (msg: \"bozuk\x01\xff\"), expected '200'\n--- a\n+++ b";
  ServiceResult error;
  error.name = "bcs_banka_listele.json";
  error.module = "bcs";
  error.outcome = ServiceResult::Outcome::Error;
  error.failureKind = "transport";
  error.description = "connection refused";
  ServiceResult skipped;
  skipped.name = "scf_carikart_sil.json";
  skipped.module = "scf";
  skipped.outcome = ServiceResult::Outcome::Skipped;
  skipped.description = "writes data ('sil'); give --with-writes to run it";
  return {passed, failed, error, skipped};
}
} // namespace

void TestBatchParts::junitReport() {
  QTemporaryDir dir;
  const QString file = dir.filePath("report.xml");
  {
    JunitReport report(pathFromUtf8(file.toStdString()), "orvws run");
    for (const ServiceResult &result : sampleResults())
      report.add(result);
    report.finish(1.5, "2026-12-15T10:00:00");
  }
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.xml"}); // no temporary left
  QFile in(file);
  QVERIFY(in.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&in);
  QStringList seen;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    const auto a = xml.attributes();
    if (xml.name() == QLatin1String("testsuite")) {
      QCOMPARE(a.value("tests").toString(), "4");
      QCOMPARE(a.value("failures").toString(), "1");
      QCOMPARE(a.value("errors").toString(), "1");
      QCOMPARE(a.value("skipped").toString(), "1");
      QCOMPARE(a.value("time").toString(), "1.500");
    } else if (xml.name() == QLatin1String("testcase")) {
      seen << a.value("name").toString() + "@" + a.value("classname").toString() + "@" + a.value("time").toString();
    } else if (xml.name() == QLatin1String("failure")) {
      QCOMPARE(a.value("type").toString(), "code");
      QCOMPARE(a.value("message").toString(),
               QString::fromUtf8("code '500' (msg: \"bozuk\uFFFD\uFFFD\"), expected '200'"));
      QVERIFY(xml.readElementText().endsWith("--- a\n+++ b"));
    } else if (xml.name() == QLatin1String("error")) {
      QCOMPARE(a.value("type").toString(), "transport");
    }
  }
  QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
  QCOMPARE(seen, (QStringList{"scf_carikart_listele.json@scf@0.250", "scf_<fatura>&.json@scf@0.250",
                              "bcs_banka_listele.json@bcs@0.000", "scf_carikart_sil.json@scf@0.000"}));
}

void TestBatchParts::jsonReport() {
  QTemporaryDir dir;
  const QString file = dir.filePath("report.json");
  {
    JsonReport report(pathFromUtf8(file.toStdString()), "http://127.0.0.1/", "2026-12-15T10:00:00");
    for (const ServiceResult &result : sampleResults())
      report.add(result);
    report.finish(1.5);
  }
  QFile in(file);
  QVERIFY(in.open(QIODevice::ReadOnly));
  QJsonParseError error;
  const QJsonObject root = QJsonDocument::fromJson(in.readAll(), &error).object();
  QCOMPARE(error.error, QJsonParseError::NoError);
  QCOMPARE(root["address"].toString(), "http://127.0.0.1/");
  QCOMPARE(root["passed"].toInt(), 1);
  QCOMPARE(root["failed"].toInt(), 1);
  QCOMPARE(root["errors"].toInt(), 1);
  QCOMPARE(root["skipped"].toInt(), 1);
  const QJsonArray runs = root["runs"].toArray();
  QCOMPARE(runs.size(), 4);
  const QJsonObject first = runs[0].toObject();
  QCOMPARE(first["outcome"].toString(), "passed");
  QCOMPARE(first["records"].toInt(), 25);
  QCOMPARE(first["seconds"].toDouble(), 0.25);
  QCOMPARE(first["phases"].toObject()["firstByte"].toDouble(), 0.2);
  QCOMPARE(runs[1].toObject()["failure"].toString(), "code");
  QVERIFY(runs[2].toObject()["phases"].isNull());
  QVERIFY(runs[3].toObject()["httpStatus"].isNull());
}

void TestBatchParts::unfinishedReportLeavesNothing() {
  QTemporaryDir dir;
  const QString file = dir.filePath("report.xml");
  QFile old(file);
  QVERIFY(old.open(QIODevice::WriteOnly));
  old.write("earlier report");
  old.close();
  {
    JunitReport junit(pathFromUtf8(file.toStdString()), "orvws run");
    JsonReport json(pathFromUtf8(dir.filePath("report.json").toStdString()), "a", "t");
    junit.add(sampleResults()[0]);
    json.add(sampleResults()[0]);
  } // never finished: the program stopped on the way
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.xml"});
  QVERIFY(old.open(QIODevice::ReadOnly));
  QCOMPARE(old.readAll(), QByteArray("earlier report"));
}

void TestBatchParts::comparison_data() {
  QTest::addColumn<QByteArray>("savedReply"); // JSON, saved laid out; empty: the saved text below as it is
  QTest::addColumn<QByteArray>("savedText");
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<QStringList>("ignored");
  QTest::addColumn<bool>("same");
  QTest::addColumn<QString>("inDiff");
  const QByteArray reply = "{\"code\": \"200\", \"msg\": \"\", \"result\": [{\"ad\": \"Ali\", \"zaman\": \"10:00\", "
                           "\"adresler\": [{\"il\": \"Ankara\", \"zaman\": \"10:01\"}]}]}";
  const QByteArray later = QByteArray(reply).replace("10:0", "11:0");
  QTest::newRow("same") << reply << QByteArray() << reply << QStringList{} << true << "";
  QTest::newRow("differs") << reply << QByteArray() << later << QStringList{} << false << "'zaman': '10:00'";
  QTest::newRow("differs only in ignored keys, at every depth")
      << reply << QByteArray() << later << QStringList{"zaman"} << true << "";
  QTest::newRow("ignored keys, other difference stays")
      << reply << QByteArray() << QByteArray(later).replace("Ankara", "İzmir") << QStringList{"zaman"} << false
      << "İzmir";
  QTest::newRow("saved text that no longer reads: compared as it is")
      << QByteArray() << QByteArray("{'code': '200',\n 'msg': ''\n") << reply << QStringList{"zaman"} << false
      << "- 'msg': ''\n";
}

void TestBatchParts::comparison() {
  QFETCH(QByteArray, savedReply);
  QFETCH(QByteArray, savedText);
  QFETCH(QByteArray, reply);
  QFETCH(QStringList, ignored);
  QFETCH(bool, same);
  QFETCH(QString, inDiff);
  const std::string saved =
      savedReply.isEmpty() ? savedText.toStdString() : formatReply(readJsonReply(savedReply.toStdString())) + "\n";
  const WsValue value = readJsonReply(reply.toStdString());
  const SavedComparison result = compareWithSaved(saved, value, formatReply(value), toStd(ignored), "saved.txt");
  QCOMPARE(result.same, same);
  QVERIFY2(QString::fromStdString(result.diff).contains(inDiff), result.diff.c_str());
  QCOMPARE(result.note.empty(), savedReply.size() > 0 || ignored.isEmpty());
}

void TestBatchParts::longDifferenceIsCut() {
  std::string savedJson = "[", nowJson = "[";
  for (int i = 0; i < 100; ++i) {
    savedJson += (i ? ", " : "") + std::to_string(i);
    nowJson += (i ? ", " : "") + std::to_string(i + 1000);
  }
  savedJson += "]";
  nowJson += "]";
  const std::string saved = formatReply(readJsonReply(savedJson)) + "\n";
  const WsValue value = readJsonReply(nowJson);
  const std::string laidOut = formatReply(value);
  const SavedComparison result = compareWithSaved(saved, value, laidOut, {}, "saved.txt");
  QVERIFY(!result.same);
  const std::string whole = unifiedDiff(saved, laidOut + "\n", diffLines(saved, laidOut + "\n"), "saved.txt", "reply");
  const auto wholeLines = std::count(whole.begin(), whole.end(), '\n');
  const QStringList lines = QString::fromStdString(result.diff).split('\n', Qt::SkipEmptyParts);
  QCOMPARE(lines.size(), 21);
  QCOMPARE(lines.mid(0, 20).join('\n') + '\n', QString::fromStdString(whole).section('\n', 0, 19) + '\n');
  QCOMPARE(lines.last(), QString("… %1 more lines of difference").arg(wholeLines - 20));
}

// The limit of a template's exchange: --timeout, else "zamansiniri", else the default of an unattended
// run; --max-time takes its place when it comes first.
void TestBatchParts::timeLimits_data() {
  QTest::addColumn<double>("timeout");  // -1: not given
  QTest::addColumn<int>("setting");     // -1: not in the file
  QTest::addColumn<double>("maxTime");  // -1: not given
  QTest::addColumn<qlonglong>("limit"); // ms, 0: none
  QTest::addColumn<bool>("isMaxTime");
  QTest::newRow("nothing given") << -1.0 << -1 << -1.0 << 600000LL << false;
  QTest::newRow("setting") << -1.0 << 30 << -1.0 << 30000LL << false;
  QTest::newRow("setting of no limit") << -1.0 << 0 << -1.0 << 0LL << false;
  QTest::newRow("option over the setting") << 2.5 << 30 << -1.0 << 2500LL << false;
  QTest::newRow("option of no limit") << 0.0 << 30 << -1.0 << 0LL << false;
  QTest::newRow("max-time before the default") << -1.0 << -1 << 5.0 << 5000LL << true;
  QTest::newRow("max-time without a limit") << 0.0 << -1 << 5.0 << 5000LL << true;
  QTest::newRow("max-time after the timeout") << 3.0 << -1 << 5.0 << 3000LL << false;
  QTest::newRow("max-time equal to the timeout") << 5.0 << -1 << 5.0 << 5000LL << true;
  QTest::newRow("fraction of a millisecond") << 0.0001 << -1 << -1.0 << 1LL << false;
  QTest::newRow("beyond any need") << 1e300 << -1 << -1.0 << 1000000000000LL << false;
}

void TestBatchParts::timeLimits() {
  QFETCH(double, timeout);
  QFETCH(int, setting);
  QFETCH(double, maxTime);
  QFETCH(qlonglong, limit);
  QFETCH(bool, isMaxTime);
  auto given = [](auto value) { return value < 0 ? std::nullopt : std::optional(value); };
  const RunLimit run = runLimit(exchangeLimitMs(given(timeout), given(setting)), given(maxTime));
  QCOMPARE(run.deadlineMs, limit);
  QCOMPARE(run.isMaxTime, isMaxTime);
}

QTEST_GUILESS_MAIN(TestBatchParts)
#include "test_batch_parts.moc"
