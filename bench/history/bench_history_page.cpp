// The history page on the GUI thread: opening 1,000 runs, one filter keystroke, and what the run
// button pays for recording a 20,000-record run (the rest happens on the page's worker thread).
#include "app/history/historypage.h"
#include "bench/values/listingreply.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

std::filesystem::path thousandRuns() {
  // The lambda runs on the first call only, so both callers share one database, and because they
  // call this before their timing loops, filling it is not timed.
  static const std::filesystem::path file = [] {
    const auto folder = std::filesystem::temp_directory_path() / "orvws-bench-history-page";
    // Clears what an earlier process left, so the store starts from an empty folder.
    std::filesystem::remove_all(folder);
    HistoryStore store(folder / "history.sqlite");
    const char *services[] = {"stk_stok_listele.json", "scf_carikart_listele.json", "sis_versiyon.json"};
    for (int i = 0; i < 1000; ++i)
      store.record(
          makeRunRecord(RunFacts{services[i % 3], "http://127.0.0.1/stk/json", "{}", "", 200,
                                 "{\"code\": \"200\", \"msg\": \"\", \"result\": [1, 2]}", 0.1, std::nullopt}));
    return folder / "history.sqlite";
  }();
  return file;
}

void BM_OpenPageThousandRuns(benchmark::State &state) {
  const auto file = thousandRuns();
  for (auto _ : state) {
    // The page is built and destroyed in each pass, so the time covers both.
    HistoryPage page(file);
    benchmark::DoNotOptimize(&page);
  }
}
BENCHMARK(BM_OpenPageThousandRuns)->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke(benchmark::State &state) {
  HistoryPage page(thousandRuns());
  // Successive texts differ, also on the wrap from "stk" to "s"; QLineEdit emits textChanged only
  // when the text changes.
  const QString texts[] = {QStringLiteral("s"), QStringLiteral("st"), QStringLiteral("stk")};
  int i = 0;
  for (auto _ : state)
    page.txt_GecmisAra->setText(texts[i++ % 3]);
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

// The run button's share: handing the facts of a 20,000-record run to the worker.
void BM_RecordRunHandOver(benchmark::State &state) {
  const auto folder = std::filesystem::temp_directory_path() / "orvws-bench-history-record";
  std::filesystem::remove_all(folder);
  HistoryPage page(folder / "history.sqlite");
  const std::string reply = makeListingReply(20000);
  for (auto _ : state) {
    page.recordRun(RunFacts{"stk_stok_listele.json", "e", "{\"stok_listele\": {}}", "", 200, reply, 0.5, std::nullopt});
    // Waiting for the worker stays off the clock, and each hand-over starts with the previous
    // recording finished.
    state.PauseTiming();
    page.waitForRecording();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
}
// The count is fixed because paused time does not count towards the library's minimum time, so a
// quick hand-over could mean very many untimed recordings.
BENCHMARK(BM_RecordRunHandOver)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
  // Must precede QApplication, which picks its platform plugin when constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
