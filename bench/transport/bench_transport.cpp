// Listing replies of 1,000 to 100,000 records from the demo server through the transport, plain and
// gzip-encoded, gzip decoding alone, and how soon a cancelled exchange returns (goal: within 100 ms).
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/rawserver.h"
#include "wsclient/transport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <iostream>

namespace {

// Both stay null until main has started the servers. The BENCHMARK lines below only register
// functions, so nothing reads the pointers before RunSpecifiedBenchmarks.
DemoServerProcess *plainServer = nullptr;
DemoServerProcess *gzipServer = nullptr;

std::string listingBody(const std::string &sessionId, long limit) {
  return "{\"session_id\": \"" + sessionId +
         "\", \"firma_kodu\": 1, \"donem_kodu\": 1, \"scf_carikart_listele\": "
         "{\"limit\": " +
         std::to_string(limit) + ", \"offset\": 0}}";
}

// The login and the request text are prepared once, outside the timed loop, so an iteration covers
// only the exchange.
void listing(benchmark::State &state, DemoServerProcess *server) {
  const std::string address = server->baseUrl() + "scf/json";
  const std::string body = listingBody(server->login(), state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string reply = postRequestGetResult(address, body);
    bytes = reply.size();
    benchmark::DoNotOptimize(reply.data());
  }
  // Takes the last reply's size for each iteration, counted on the string handed back.
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

void plainListing(benchmark::State &state) { listing(state, plainServer); }
void gzipListing(benchmark::State &state) { listing(state, gzipServer); }

void gunzipOnly(benchmark::State &state) {
  std::string text;
  // The code and the balance change from record to record, so the text is not one line repeated.
  for (int i = 0; text.size() < static_cast<size_t>(state.range(0)); ++i)
    text += "{\"kodu\": \"C" + std::to_string(100000 + i) +
            "\", \"unvan\": \"Yılmaz Tekstil Ltd. Şti.\", \"bakiye\": " + std::to_string(i * 37 % 100000) + ".25}, ";
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the largest size the packed text can take, so the single Z_FINISH call
  // below completes without a loop that grows the buffer.
  std::string packed(deflateBound(&zs, static_cast<uLong>(text.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef *>(text.data());
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef *>(packed.data());
  zs.avail_out = static_cast<uInt>(packed.size());
  deflate(&zs, Z_FINISH);
  packed.resize(zs.total_out);
  deflateEnd(&zs);
  for (auto _ : state)
    benchmark::DoNotOptimize(gunzipBody(packed).size());
  state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}

// From the moment the cancel flag is set (by the server's thread, once it has taken the request and
// decided to stay silent) until postRequestGetReply has thrown WsCancelled.
void cancelLatency(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  // Declared before the server, whose handler keeps references to both: locals are destroyed in
  // reverse order, so the server goes first.
  std::atomic<bool> cancel{false};
  std::atomic<Clock::rep> cancelledAt{0};
  RawServer server([&](const RawRequest &) {
    return RawReply{std::string(), true, [&] {
                      // The time is stored before the flag, so a client that sees the flag set
                      // also finds this exchange's time.
                      cancelledAt = Clock::now().time_since_epoch().count();
                      cancel = true;
                    }};
  });
  TransportOptions options;
  options.cancel = &cancel;
  const std::string address = server.url("/scf/json");
  for (auto _ : state) {
    // Cleared for each round, since the handler left it set in the one before.
    cancel = false;
    try {
      postRequestGetReply(address, "{}", options);
    } catch (const WsCancelled &) {
    }
    const auto returned = Clock::now().time_since_epoch().count();
    // SetIterationTime takes seconds, so the clock ticks are converted; with UseManualTime this
    // interval is reported instead of the whole request.
    state.SetIterationTime(std::chrono::duration<double>(Clock::duration(returned - cancelledAt)).count());
  }
}

} // namespace

BENCHMARK(cancelLatency)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(plainListing)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(gzipListing)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(gunzipOnly)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  DemoServerProcess plain;
  DemoServerProcess gzip;
  // Both servers have to run before anything is measured, even when a filter picks a benchmark
  // that uses neither.
  if (!plain.start() || !gzip.start({"--gzip"})) {
    std::cerr << "demo server did not start: " << plain.errorText().toStdString() << gzip.errorText().toStdString()
              << "\n";
    return 1;
  }
  plainServer = &plain;
  gzipServer = &gzip;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
