// The options of a batch run: the command line read into values, flags and names, and the limit of a
// template's exchange that the time options and the setting give.
#include "batch/timelimits.h"
#include "commandline/options.h"
#include "tests/batch/stringlists.h"

#include <QtTest>

class TestBatchOptions : public QObject {
  Q_OBJECT
private slots:
  void arguments_data();
  void arguments();
  void timeLimits_data();
  void timeLimits();
};

void TestBatchOptions::arguments_data() {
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

void TestBatchOptions::arguments() {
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

// The limit of a template's exchange: --timeout, else "zamansiniri", else the default of an unattended
// run; --max-time takes its place when it comes first.
void TestBatchOptions::timeLimits_data() {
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

void TestBatchOptions::timeLimits() {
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

QTEST_GUILESS_MAIN(TestBatchOptions)
#include "test_batch_options.moc"
