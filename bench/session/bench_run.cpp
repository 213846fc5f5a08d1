// Click-to-reply in the window for a listing of 20,000, 100,000 and 1,000,000 records from the demo server on
// loopback: exchange, reading, layout and the first screen of the reply, without the splash pause; once
// through the large-reply view (the second argument 1) and once through the text editor as every reply
// went before (0). Beside the time: the longest stall of the GUI thread (the widest gap between ticks
// of a 10 ms timer) and the window process's peak resident memory, counted from the benchmark's start.
// Then a search for a word in the view and paging and jumping through it, and a selection in a line of
// megabytes. And a recorded run opened on the history page, and the table over a reply laid out in parts.
#include "app/connectionform/connectionform.h"
#include "app/feedback/dialogs.h"
#include "app/history/historypage.h"
#include "app/replyview/largereplysearch.h"
#include "app/replyview/largereplyview.h"
#include "app/search/panesearch.h"
#include "app/table/recordtablemodel.h"
#include "app/table/replytableview.h"
#include "app/wstest.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/gui/windowfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplashScreen>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {
DemoServerProcess *demo = nullptr;

// A figure of this process's status in MB (Linux; 0 elsewhere): VmHWM its peak resident memory, VmRSS
// its resident memory now.
double statusMb(const std::string &key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0)
      return std::stod(line.substr(key.size() + 1)) / 1024.0;
  return 0;
}
double peakResidentMb() { return statusMb("VmHWM"); }
double residentMb() { return statusMb("VmRSS"); }

// The peak is counted again from here (Linux: writing 5 to clear_refs resets VmHWM).
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Ticks of a 10 ms timer; the widest gap between two is the longest the GUI thread did not answer.
struct StallWatch {
  QElapsedTimer sinceTick;
  qint64 longestGapMs = 0;
  QTimer ticks;
  StallWatch() {
    QObject::connect(&ticks, &QTimer::timeout, [this] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
  }
  void start() {
    ticks.start(10);
    sinceTick.start();
  }
  void stop() {
    longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
    ticks.stop();
  }
};

// The exchange's seconds as the statistics line says them ("… 0.8123 saniye sürdü. …").
double exchangeSecondsShown(const WindowUnderTest &window) {
  static const QRegularExpression seconds(QStringLiteral(R"(([0-9.]+) saniye sürdü)"));
  const auto match = seconds.match(window.lbl_ResponseBilgi->text());
  return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

std::unique_ptr<WindowUnderTest> listingWindow(WindowFixture &fixture, long records, bool largeView) {
  fixture.addTemplate("scf/scf_cari/scf_carikart_listele.json", "{}");
  auto window = fixture.makeWindow();
  window->show();
  // Without the view every reply goes to the text editor, as before it existed.
  ConnectionSettings settings = window->connectionForm().settings();
  settings.largeReplyKb = largeView ? 2048 : (1 << 20);
  window->connectionForm().setSettings(settings);
  window->dropSplash(); // the half-second confirmation is not part of the wait measured here
  window->txt_Adres->setText(QString::fromStdString(demo->baseUrl()));
  window->setSessionId(QString::fromStdString(demo->login()));
  const auto found =
      window->lsv_Servisler->findItems("scf_carikart_listele.json", Qt::MatchExactly | Qt::MatchRecursive);
  window->lsv_Servisler->setCurrentItem(found.first());
  window->txe_Input->setPlainText(QStringLiteral(R"({"session_id": "{session_id}", "firma_kodu": 1, "donem_kodu": 1,
 "scf_carikart_listele": {"filters": [], "sorts": [], "params": {}, "limit": %1, "offset": 0}})")
                                      .arg(records));
  return window;
}

void clickToReply(benchmark::State &state) {
  WindowFixture fixture;
  auto window = listingWindow(fixture, state.range(0), state.range(1) != 0);
  QApplication::processEvents();
  resetPeakResident();
  StallWatch watch;
  double exchangeSeconds = 0, wholeSeconds = 0;
  for (auto _ : state) {
    watch.start();
    QElapsedTimer clock;
    clock.start();
    window->btn_Calistir->click();
    QApplication::processEvents();
    wholeSeconds += double(clock.nsecsElapsed()) / 1e9;
    watch.stop();
    exchangeSeconds += exchangeSecondsShown(*window);
  }
  // The server's part of the wait (the window's own figure in its statistics line) and the window's.
  state.counters["exchange_ms"] = exchangeSeconds * 1000 / double(state.iterations());
  state.counters["window_ms"] = (wholeSeconds - exchangeSeconds) * 1000 / double(state.iterations());
  state.counters["replyMB"] = double(window->shownReply() ? window->shownReply()->body.size() : 0) / 1e6;
  state.counters["stall_ms"] = double(watch.longestGapMs);
  state.counters["peak_mb"] = peakResidentMb();
  if (!window->lbl_ResponseBilgi->text().startsWith(QStringLiteral("%1 sonuç bulundu").arg(state.range(0))))
    state.SkipWithError("the run did not show the whole listing");
  else if (window->largeReplyShown() != (state.range(1) != 0))
    state.SkipWithError("the reply went to the other pane");
}
BENCHMARK(clickToReply)
    ->ArgNames({"records", "view"})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// A million customer cards (about 450 MB, under the default reply limit of 512 MiB): once, in the view.
BENCHMARK(clickToReply)
    ->ArgNames({"records", "view"})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The run of 100,000 and of 1,000,000 records opened on the history page, until its reply is in the
// page's view. Beside the time: the longest stall and how much the opening added to the resident
// memory at its peak (the window still holds the reply it shows).
void openRecordedRun(benchmark::State &state) {
  WindowFixture fixture;
  auto window = listingWindow(fixture, state.range(0), true);
  window->btn_Calistir->click();
  QApplication::processEvents();
  HistoryPage *page = window->historyPage();
  page->waitForRecording();
  page->refresh();
  if (page->tbl_Gecmis->rowCount() < 1) {
    state.SkipWithError("the run was not recorded");
    return;
  }
  page->tbl_Gecmis->selectRow(0);
  page->tbl_Gecmis->setCurrentCell(0, 0);
  const double before = residentMb();
  resetPeakResident();
  StallWatch watch;
  for (auto _ : state) {
    watch.start();
    page->btn_GecmisAc->click();
    QApplication::processEvents();
    watch.stop();
  }
  state.counters["stall_ms"] = double(watch.longestGapMs);
  state.counters["added_mb"] = peakResidentMb() - before;
  if (!page->lrv_GecmisCevap->replyText())
    state.SkipWithError("the reply is not in the page's view");
}
BENCHMARK(openRecordedRun)->ArgName("records")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The "Tablo" switch chosen over the reply of 100,000 and of 1,000,000 records laid out in parts: its
// tree is read then, and the table filled, until the table is painted.
void tableOverParts(benchmark::State &state) {
  WindowFixture fixture;
  auto window = listingWindow(fixture, state.range(0), true);
  auto *views = window->findChild<QTabBar *>(QStringLiteral("tab_ReplyView"));
  auto *table = window->findChild<ReplyTableView *>(QStringLiteral("wdg_ReplyTable"));
  StallWatch watch;
  for (auto _ : state) {
    state.PauseTiming();
    views->setCurrentIndex(0);
    window->btn_Calistir->click();
    QApplication::processEvents();
    if (window->shownReply() == nullptr || window->shownReply()->value) {
      state.SkipWithError("the reply was not laid out in parts");
      return;
    }
    state.ResumeTiming();
    watch.start();
    views->setCurrentIndex(1);
    table->repaint();
    QApplication::processEvents();
    watch.stop();
  }
  state.counters["stall_ms"] = double(watch.longestGapMs);
  state.counters["rows"] = table->model() ? double(table->model()->rowCount()) : 0;
}
BENCHMARK(tableOverParts)->ArgName("records")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// A word searched in the 100,000-record reply in the view: until its first match is selected, and until
// every match is counted.
void searchInView(benchmark::State &state) {
  WindowFixture fixture;
  auto window = listingWindow(fixture, 100000, true);
  window->btn_Calistir->click();
  QApplication::processEvents();
  if (!window->largeReplyShown()) {
    state.SkipWithError("the reply is not in the view");
    return;
  }
  const QStringList words{QStringLiteral("Ankara"), QStringLiteral("İzmir")};
  window->setSearchTarget(window->responseSearch()); // as when the search field has the focus
  StallWatch watch;
  double firstMs = 0, allMs = 0;
  std::size_t found = 0;
  int round = 0;
  for (auto _ : state) {
    window->txt_ResponseAra->setText(words[round++ % 2]);
    watch.start();
    QElapsedTimer clock;
    clock.start();
    window->responseIcindeAra();
    while (!window->responseView()->hasSelection() || window->responseSearch()->largeSearch()->matches().empty())
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    firstMs += double(clock.nsecsElapsed()) / 1e6;
    while (window->responseSearch()->largeSearch()->running())
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    allMs += double(clock.nsecsElapsed()) / 1e6;
    watch.stop();
    found = window->responseSearch()->largeSearch()->matches().size();
  }
  state.counters["first_ms"] = firstMs / double(state.iterations());
  state.counters["all_ms"] = allMs / double(state.iterations());
  state.counters["matches"] = double(found);
  state.counters["stall_ms"] = double(watch.longestGapMs);
}
BENCHMARK(searchInView)->Unit(benchmark::kMillisecond)->Iterations(4);

// A page down and a jump to the end and back to the start of the 100,000-record reply in the view,
// each painted at once.
void scrollInView(benchmark::State &state) {
  WindowFixture fixture;
  auto window = listingWindow(fixture, 100000, true);
  window->btn_Calistir->click();
  QApplication::processEvents();
  LargeReplyView *view = window->responseView();
  QScrollBar *bar = view->verticalScrollBar();
  double pageMs = 0, jumpMs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10; ++i) {
      bar->setValue(bar->value() + bar->pageStep());
      view->viewport()->repaint();
    }
    pageMs += double(clock.nsecsElapsed()) / 1e6 / 10;
    clock.restart();
    bar->setValue(bar->maximum());
    view->viewport()->repaint();
    bar->setValue(0);
    view->viewport()->repaint();
    jumpMs += double(clock.nsecsElapsed()) / 1e6 / 2;
  }
  state.counters["page_ms"] = pageMs / double(state.iterations());
  state.counters["jump_ms"] = jumpMs / double(state.iterations());
}
BENCHMARK(scrollInView)->Unit(benchmark::kMillisecond)->Iterations(20);

// A selection over half of one line of 1 or 8 MB (a document in base64 in a reply), painted, and the
// view scrolled to the line's end and painted.
void selectInLongLine(benchmark::State &state) {
  const auto bytes = std::size_t(state.range(0)) << 20;
  LargeReplyView view;
  view.resize(800, 600);
  view.show();
  view.setReplyText(std::make_shared<const ReplyText>("{'code' : '200',\n 'belge' : '" + std::string(bytes, 'A') +
                                                      "',\n 'n' : 1}\n"));
  view.viewport()->repaint();
  double selectMs = 0, endMs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    view.setSelection({1, 0}, {1, qsizetype(bytes / 2)});
    view.viewport()->repaint();
    selectMs += double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    view.viewport()->repaint();
    view.horizontalScrollBar()->setValue(0);
    view.viewport()->repaint();
    endMs += double(clock.nsecsElapsed()) / 1e6 / 2;
  }
  state.counters["select_ms"] = selectMs / double(state.iterations());
  state.counters["scroll_ms"] = endMs / double(state.iterations());
}
BENCHMARK(selectInLongLine)->ArgName("MB")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Dialogs::setTestMode(true);
  DemoServerProcess server;
  // A million customer cards for the largest listing; the other kinds stay as they are.
  if (!server.start({QStringLiteral("--customers"), QStringLiteral("1000000")})) {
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
