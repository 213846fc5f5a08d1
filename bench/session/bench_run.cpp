// Click-to-reply in the window for a listing of 20,000 and 100,000 records from the demo server on
// loopback: exchange, reading, layout and display in txe_Response, without the splash pause. Beside
// the time: the longest stall of the GUI thread (the widest gap between ticks of a 10 ms timer) and the
// window process's peak resident memory.
#include "app/feedback/dialogs.h"
#include "app/wstest.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/gui/windowfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSplashScreen>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {
DemoServerProcess *demo = nullptr;

// The peak resident memory of this process in MB (Linux; 0 elsewhere).
double peakResidentMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void clickToReply(benchmark::State &state) {
  WindowFixture fixture;
  fixture.addTemplate("scf/scf_cari/scf_carikart_listele.json", "{}");
  auto window = fixture.makeWindow();
  delete window->splash; // the half-second confirmation is not part of the wait measured here
  window->splash = nullptr;
  window->txt_Adres->setText(QString::fromStdString(demo->baseUrl()));
  window->_sessionId = QString::fromStdString(demo->login());
  const auto found =
      window->lsv_Servisler->findItems("scf_carikart_listele.json", Qt::MatchExactly | Qt::MatchRecursive);
  window->lsv_Servisler->setCurrentItem(found.first());
  window->txe_Input->setPlainText(QStringLiteral(R"({"session_id": "{session_id}", "firma_kodu": 1, "donem_kodu": 1,
 "scf_carikart_listele": {"filters": [], "sorts": [], "params": {}, "limit": %1, "offset": 0}})")
                                      .arg(state.range(0)));
  QElapsedTimer sinceTick;
  qint64 longestGapMs = 0;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
  for (auto _ : state) {
    ticks.start(10);
    sinceTick.start();
    window->btn_Calistir->click();
    QApplication::processEvents();
    ticks.stop();
  }
  state.counters["replyChars"] = double(window->txe_Response->document()->characterCount());
  state.counters["stall_ms"] = double(longestGapMs);
  state.counters["peak_mb"] = peakResidentMb();
  if (!window->lbl_ResponseBilgi->text().contains(QStringLiteral("sonuç bulundu")))
    state.SkipWithError("the run did not show a listing reply");
}
BENCHMARK(clickToReply)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Dialogs::setTestMode(true);
  DemoServerProcess server;
  if (!server.start()) {
    std::cerr << "demo server: " << server.errorText().toStdString() << "\n";
    return 1;
  }
  demo = &server;
  std::freopen("/dev/null", "w", stdout); // the run writes its console lines
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
