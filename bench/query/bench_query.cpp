// jq queries over large listing replies, as the window runs them off its thread: the child process,
// libjq's reading of the reply (query: each time; nextQuery: once before), the program, the results
// read back and laid out. Reading and laying out the same reply run beside them for comparison.
#include "bench/values/listingreply.h"
#include "query/queryrun.h"
#include "values/replyformat.h"
#include "values/replyreader.h"

#include <benchmark/benchmark.h>

namespace {

// range(0): records (20000: about 7 MB; 100000: about 35 MB).
const std::string &listing(const benchmark::State &state) {
  static const std::string twenty = makeListingReply(20000), hundred = makeListingReply(100000);
  return state.range(0) == 100000 ? hundred : twenty;
}

const char *const kPrograms[] = {
    // a few fields of the records of one city: a small answer
    R"([.result[] | select(any(.adresler[]; .il == "Ankara")) | {kod, tutar}] | length)",
    // reshape every record: an answer as large as a third of the reply
    R"(.result | map({kod, tutar, aktif}))",
    // the whole reply back: the largest answer
    ".",
};

void query(benchmark::State &state) {
  const std::string &reply = listing(state);
  const WsValue tree = readJsonReply(reply);
  const char *program = kPrograms[state.range(1)];
  for (auto _ : state) {
    QueryOutcome outcome = runQuery(program, reply, tree);
    if (outcome.status != QueryStatus::Ok) {
      state.SkipWithError(queryFailureText(outcome).c_str());
      break;
    }
    benchmark::DoNotOptimize(layOutResults(outcome.results));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

// The next query on a reply that jq has already read (the window's case: jq reads the reply while the
// program is being written).
void nextQuery(benchmark::State &state) {
  const std::string &reply = listing(state);
  const WsValue tree = readJsonReply(reply);
  const char *program = kPrograms[state.range(1)];
  QuerySession session(reply, tree);
  session.run("empty"); // jq reads the reply
  for (auto _ : state) {
    QueryOutcome outcome = session.run(program);
    if (outcome.status != QueryStatus::Ok) {
      state.SkipWithError(queryFailureText(outcome).c_str());
      break;
    }
    benchmark::DoNotOptimize(layOutResults(outcome.results));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

// What showing the reply itself costs: read and lay out.
void readAndLayOut(benchmark::State &state) {
  const std::string &reply = listing(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(formatReply(readJsonReply(reply), 2 * reply.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

} // namespace

BENCHMARK(query)
    ->ArgsProduct({{20000, 100000}, {0, 1, 2}})
    ->ArgNames({"records", "program"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(nextQuery)
    ->ArgsProduct({{20000, 100000}, {0, 1, 2}})
    ->ArgNames({"records", "program"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(readAndLayOut)->Arg(20000)->Arg(100000)->ArgName("records")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
