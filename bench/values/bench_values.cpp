// Reading and laying out large replies; reading and writing a request.
#include "bench/values/listingreply.h"
#include "values/jsonwriter.h"
#include "values/notation.h"
#include "values/replyformat.h"
#include "values/replyreader.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

// range(0): records (20000 or 40000); range(1): 0 for the plain listing, 1 for long Turkish texts.
const std::string &listing(const benchmark::State &state) {
  // All four replies are generated on the first call and kept for the process. Callers ask before
  // their timed loop, so generating is not measured. A count other than 40000 gets the
  // 20000-record text.
  static const std::string plain20 = makeListingReply(20000), plain40 = makeListingReply(40000);
  static const std::string turkish20 = makeTurkishListingReply(20000), turkish40 = makeTurkishListingReply(40000);
  bool forty = state.range(0) == 40000;
  if (state.range(1) == 1)
    return forty ? turkish40 : turkish20;
  return forty ? plain40 : plain20;
}

// The tree is a temporary, so the time includes destroying it as well as reading.
void readReply(benchmark::State &state) {
  const std::string &reply = listing(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(readJsonReply(reply));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

// The tree is read once before the loop, which leaves only the layout in the time; the throughput
// is still per byte of reply, as in readReply.
void formatReplyTree(benchmark::State &state) {
  const std::string &reply = listing(state);
  WsValue tree = readJsonReply(reply);
  for (auto _ : state)
    benchmark::DoNotOptimize(formatReply(tree, 2 * reply.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

// What orvws format does: read and lay out.
void readAndFormat(benchmark::State &state) {
  const std::string &reply = listing(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(formatReply(readJsonReply(reply), 2 * reply.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

// Heap held by the reply tree, as a multiple of the reply's size.
void treeMemory(benchmark::State &state) {
  const std::string &reply = listing(state);
  double ratio = 0;
  for (auto _ : state) {
    malloc_trim(0);
    auto inUse = [] { // on the heap and in blocks of their own
      struct mallinfo2 info = mallinfo2();
      return info.uordblks + info.hblkhd;
    };
    // Taken when the reply text already exists, so only the read lies between the two readings;
    // the tree has to be still alive at the second.
    std::size_t before = inUse();
    WsValue tree = readJsonReply(reply);
    std::size_t after = inUse();
    // Growth of 30 MB for a 10 MB reply would give 3.0.
    ratio = static_cast<double>(after - before) / static_cast<double>(reply.size());
    benchmark::DoNotOptimize(tree);
  }
  state.counters["tree_bytes_per_reply_byte"] = ratio;
}

void writeRequest(benchmark::State &state) {
  // Single quotes, True and trailing commas are not JSON, so the text goes through the notation
  // reader and comes out as JSON; both halves are timed.
  const std::string text = "{'session_id': 'abc', 'firma_kodu': 1, 'donem_kodu': 2, 'kart': {'kod': 'STK-1', "
                           "'aciklama': 'Çelik boru', 'tutar': 12.5, 'aktif': True, 'satirlar': [1, 2, 3,],},}";
  for (auto _ : state)
    benchmark::DoNotOptimize(writeJson(readRequestNotation(text)));
}

// Repeated keys are looked for in every object and set the notation reader builds.
void readLargeObject(benchmark::State &state) {
  // A range of 3 gives {'k0': 0, 'k1': 1, 'k2': 2, }: no key repeats, so no search ends early on a
  // match.
  std::string text = "{";
  for (int64_t i = 0; i < state.range(0); ++i)
    text += "'k" + std::to_string(i) + "': " + std::to_string(i) + ", ";
  text += "}";
  for (auto _ : state)
    benchmark::DoNotOptimize(readRequestNotation(text));
}

// Values without keys make the braces a set: a range of 3 gives {0, 1, 2, }.
void readLargeSet(benchmark::State &state) {
  std::string text = "{";
  for (int64_t i = 0; i < state.range(0); ++i)
    text += std::to_string(i) + ", ";
  text += "}";
  for (auto _ : state)
    benchmark::DoNotOptimize(readRequestNotation(text));
}

} // namespace

// The second size is ten times the first, so a time that grows far more than tenfold points to a
// key search that scans the earlier keys.
BENCHMARK(readLargeObject)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(readLargeSet)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(readReply)->ArgsProduct({{20000, 40000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(formatReplyTree)->ArgsProduct({{20000, 40000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(readAndFormat)->ArgsProduct({{20000, 40000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(treeMemory)->ArgsProduct({{20000}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(writeRequest)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
