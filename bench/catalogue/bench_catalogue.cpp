// A generated catalogue of 5,000 templates in 100 folders: one filter keystroke (rescan and tree
// rebuild) and window construction.
#include "app/feedback/dialogs.h"
#include "app/wstest.h"
#include "catalogue/scan.h"
#include "catalogue/servicetree.h"
#include "tests/support/gui/windowundertest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>

namespace {
// Set by main before the benchmarks run; they read the catalogue below this folder.
QTemporaryDir *appDir = nullptr;

// 100 folders of 50 files spread over five modules: folder 7 takes index 2 and becomes
// stk/stk_grup7.
void makeCatalogue(const QString &root) {
  const char *modules[] = {"sis", "scf", "stk", "fin", "muh"};
  for (int folder = 0; folder < 100; ++folder) {
    const QString module = QString::fromLatin1(modules[folder % 5]);
    const QString dir = QStringLiteral("%1/%2/%2_grup%3").arg(root, module).arg(folder);
    QDir().mkpath(dir);
    for (int i = 0; i < 50; ++i) {
      QString name = QStringLiteral("%1_servis%2_%3").arg(module).arg(folder).arg(i);
      // Every tenth file is a variant of the one before it: i = 9 gives a name ending in
      // _8@varyant, so each folder holds five.
      if (i % 10 == 9)
        name = QStringLiteral("%1_servis%2_%3@varyant").arg(module).arg(folder).arg(i - 1);
      QFile file(dir + QLatin1Char('/') + name + QStringLiteral(".json"));
      file.open(QIODevice::WriteOnly);
      file.write("{\"session_id\": \"{session_id}\"}\n");
    }
  }
}

// The texts imitate typing "scf" and then clearing the field. Neighbouring texts differ, also when
// the list wraps round, because setting an unchanged text would signal no change. The window is
// built before the timed loop.
void filterKeystroke(benchmark::State &state) {
  WindowUnderTest window;
  const QStringList texts{QStringLiteral("s"), QStringLiteral("sc"), QStringLiteral("scf"), QString()};
  int i = 0;
  for (auto _ : state)
    window.txt_Ara->setText(texts[i++ % texts.size()]);
}
BENCHMARK(filterKeystroke)->Unit(benchmark::kMillisecond);

// The scan alone, without a window, with the first filter text that filterKeystroke types.
void scanOnly(benchmark::State &state) {
  const std::string root = (appDir->path() + QStringLiteral("/json_files")).toStdString();
  for (auto _ : state)
    benchmark::DoNotOptimize(scanCatalogue(root, "s").names.size());
}
BENCHMARK(scanOnly)->Unit(benchmark::kMillisecond);

void treeOnly(benchmark::State &state) {
  const std::string root = (appDir->path() + QStringLiteral("/json_files")).toStdString();
  // Scanned once outside the loop, so that only building the tree is timed.
  const auto names = scanCatalogue(root, "").names;
  for (auto _ : state)
    benchmark::DoNotOptimize(buildServiceTree(names).size());
}
BENCHMARK(treeOnly)->Unit(benchmark::kMillisecond);

void windowConstruction(benchmark::State &state) {
  for (auto _ : state) {
    // Lives inside the loop, so each pass times the destruction of the window as well as its
    // construction.
    WindowUnderTest window;
    benchmark::DoNotOptimize(window.lsv_Servisler->topLevelItemCount());
  }
}
BENCHMARK(windowConstruction)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) {
  // Must precede the QApplication, which chooses its platform when constructed; offscreen needs no
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir home;
  // Keeps whatever is looked up through HOME away from the user's own folder. It must be set
  // before the first window, which a benchmark creates.
  qputenv("HOME", home.path().toUtf8());
  appDir = new QTemporaryDir;
  makeCatalogue(appDir->path() + QStringLiteral("/json_files"));
  WsTest::setAppDirOverride(appDir->path());
  Dialogs::setTestMode(true);
  // The scan writes one console line per keystroke; the figures go to standard error instead.
  std::freopen("/dev/null", "w", stdout);
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Deleting the object also removes the generated catalogue from disk.
  delete appDir;
  return 0;
}
