// The history's costs: comparing two laid-out 20,000-record replies (346,000 lines, about 15 MB)
// with 1 % and with every line changed, and recording such a run.
#include "bench/values/listingreply.h"
#include "history/historystore.h"
#include "history/replydiff.h"
#include "values/replyformat.h"
#include "values/replyreader.h"

#include <benchmark/benchmark.h>

#ifdef ORVWS_BENCH_DTL
#include <dtl/dtl.hpp>
#endif

#include <filesystem>
#include <string>
#include <unordered_map>

namespace {

// Built on the first call and kept for the later ones. The benchmarks call it before their timed
// loops, so the cost of making the reply stays out of the figures.
const std::string &laidOutReply() {
  static const std::string text = formatReply(readJsonReply(makeListingReply(20000)));
  return text;
}

// Every step-th line gets a character more.
std::string changedEvery(const std::string &text, std::size_t step) {
  std::string out;
  // The spare twentieth covers the added characters: one for each of 346,000 lines is about 2 % of
  // 15 MB.
  out.reserve(text.size() + text.size() / 20);
  std::size_t line = 0;
  for (char c : text) {
    if (c == '\n' && line++ % step == 0)
      out.push_back('#');
    out.push_back(c);
  }
  return out;
}

// Both texts are ready before the loop, which times diffLines alone. The counters describe the
// unchanged text.
void diffLibgit2(benchmark::State &state, std::size_t step) {
  const std::string &a = laidOutReply();
  const std::string b = changedEvery(a, step);
  for (auto _ : state) {
    auto hunks = diffLines(a, b);
    benchmark::DoNotOptimize(hunks);
  }
  state.counters["lines"] = static_cast<double>(splitLines(a).size());
  state.counters["MB"] = static_cast<double>(a.size()) / 1e6;
}
void BM_Diff_libgit2_OnePercent(benchmark::State &state) { diffLibgit2(state, 100); }
void BM_Diff_libgit2_EveryLine(benchmark::State &state) { diffLibgit2(state, 1); }
BENCHMARK(BM_Diff_libgit2_OnePercent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Diff_libgit2_EveryLine)->Unit(benchmark::kMillisecond);

#ifdef ORVWS_BENCH_DTL
// dtl over line numbers interned by content, its cheapest use for texts this size.
void diffDtl(benchmark::State &state, std::size_t step) {
  const std::string &a = laidOutReply();
  const std::string b = changedEvery(a, step);
  for (auto _ : state) {
    // A new map on each pass, so that interning is part of the time. Both texts share it, which
    // gives equal lines the same number on either side. Its keys are views, not copies.
    std::unordered_map<std::string_view, int> ids;
    auto intern = [&](const std::string &text) {
      std::vector<int> seq;
      for (auto line : splitLines(text))
        seq.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);
      return seq;
    };
    const auto sa = intern(a), sb = intern(b);
    dtl::Diff<int> diff(sa, sb);
    diff.onHuge();
    diff.compose();
    benchmark::DoNotOptimize(diff.getEditDistance());
  }
}
void BM_Diff_dtl_OnePercent(benchmark::State &state) { diffDtl(state, 100); }
void BM_Diff_dtl_EveryLine(benchmark::State &state) { diffDtl(state, 1); }
// Fixed at one pass instead of letting the library choose how many to run.
BENCHMARK(BM_Diff_dtl_OnePercent)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Diff_dtl_EveryLine)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

// What the window's worker does after a 20,000-record run: mask, read code and count, compress, write.
void BM_RecordListingRun(benchmark::State &state) {
  const auto folder = std::filesystem::temp_directory_path() / "orvws-bench-history";
  // Clears what an interrupted earlier run may have left, so the store starts empty.
  std::filesystem::remove_all(folder);
  HistoryStore store(folder / "history.sqlite");
  RunFacts facts{"stk_stok_listele.json",
                 "http://127.0.0.1/stk/json",
                 R"({"session_id": "abc", "stok_listele": {}})",
                 "abc",
                 200,
                 makeListingReply(20000),
                 0.5,
                 std::nullopt};
  // Making the record and storing it are both timed, while the reply was generated once above.
  // Each pass adds a run, so the store grows as the benchmark goes on.
  for (auto _ : state)
    benchmark::DoNotOptimize(store.record(makeRunRecord(facts)));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecordListingRun)->Unit(benchmark::kMillisecond);

void BM_ListThousandRuns(benchmark::State &state) {
  const auto folder = std::filesystem::temp_directory_path() / "orvws-bench-history-list";
  std::filesystem::remove_all(folder);
  HistoryStore store(folder / "history.sqlite");
  RunFacts facts{"sis_firma_listele.json",
                 "http://127.0.0.1/sis/json",
                 "{}",
                 "",
                 200,
                 R"({"code": "200", "msg": "", "result": [1, 2, 3]})",
                 0.1,
                 std::nullopt};
  // Filling the store is not timed; the loop below measures only the listing.
  for (int i = 0; i < 1000; ++i)
    store.record(makeRunRecord(facts));
  for (auto _ : state)
    benchmark::DoNotOptimize(store.list());
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ListThousandRuns)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies the main function that runs the benchmarks registered above.
BENCHMARK_MAIN();
