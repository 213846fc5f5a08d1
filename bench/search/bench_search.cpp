// A laid-out reply of 20,000 records (about 260,000 lines, 12 MB) in the reply pane: showing it with the
// highlighter attached, recolouring it for a searched word, and rebuilding the match list; and the
// large-reply view's search over 40 MB of the same layout.
#include "app/feedback/dialogs.h"
#include "app/replyview/largereplysearch.h"
#include "app/search/panesearch.h"
#include "app/wstest.h"
#include "search/highlightedtext.h"
#include "search/matchlist.h"
#include "search/pgsqlhighlighter.h"
#include "tests/support/gui/windowundertest.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int recordCount = 20000;

// The reply layout: the envelope keys once at the top, then one key of a record per line, aligned
// under the record's opening brace.
QString makeReply() {
  const char *cities[] = {"İstanbul", "Ankara", "İzmir", "Bursa", "Eskişehir", "Muğla", "Çanakkale"};
  const char *names[] = {"Yılmaz Ticaret", "Öztürk Gıda", "Şahin İnşaat", "Çelik Otomotiv", "Doğan Tekstil"};
  QString reply;
  reply.reserve(12'500'000);
  reply += QStringLiteral("{'code': '200',\n 'msg': 'İşlem başarılı',\n 'result': [");
  const QString indent(12, QLatin1Char(' '));
  for (int i = 0; i < recordCount; ++i) {
    const QString code = QStringLiteral("C%1").arg(i + 1, 5, 10, QLatin1Char('0'));
    const QString city = QString::fromUtf8(cities[i % 7]);
    if (i > 0)
      reply += indent;
    reply +=
        QStringLiteral("{'adresler': [{'adres': 'Atatürk Caddesi No:%1', 'tip': 'fatura_adresi'}],\n").arg(i % 300 + 1);
    reply += indent + QStringLiteral(" 'aktif': %1,\n").arg(i % 5 ? QStringLiteral("True") : QStringLiteral("False"));
    reply += indent + QStringLiteral(" 'bakiye': %1.5,\n").arg(1234 + i * 7 % 100000);
    reply += indent + QStringLiteral(" 'eposta': 'musteri.hesabi.%1@ornek-ticaret.com.tr',\n").arg(code.toLower());
    reply += indent + QStringLiteral(" 'il': '%1',\n").arg(city);
    reply += indent + QStringLiteral(" 'ilce': 'Cumhuriyet Mahallesi',\n");
    reply += indent + QStringLiteral(" 'kodu': '%1',\n").arg(code);
    reply += indent + QStringLiteral(" 'limit': %1,\n").arg((i % 10 + 1) * 5000);
    reply += indent + QStringLiteral(" 'para_birimi': 'TRY',\n");
    reply += indent + QStringLiteral(" 'telefon': '+90 (212) 555 %1',\n").arg(i % 10000, 4, 10, QLatin1Char('0'));
    reply += indent + QStringLiteral(" 'unvan': '%1 %2 Ltd. Şti.',\n").arg(QString::fromUtf8(names[i % 5]), code);
    reply += indent + QStringLiteral(" 'vergi_dairesi': '%1 Vergi Dairesi Müdürlüğü',\n").arg(city);
    reply += indent + QStringLiteral(" 'vergi_no': '%1'}").arg(1000000000LL + i * 37);
    reply += i + 1 < recordCount ? QStringLiteral(",\n") : QStringLiteral("]}");
  }
  return reply;
}

const QString &reply() {
  static const QString text = makeReply();
  return text;
}

void addReplyCounters(benchmark::State &state) {
  state.counters["lines"] = double(reply().count(QLatin1Char('\n')) + 1);
  state.counters["MB"] = double(reply().toUtf8().size()) / 1e6;
}

// One window for all benchmarks, over an empty catalogue and a temporary HOME.
WindowUnderTest &window() {
  static QTemporaryDir app;
  static QTemporaryDir home;
  static WindowUnderTest *w = [] {
    QDir(app.path()).mkpath(QStringLiteral("json_files"));
    qputenv("HOME", home.path().toUtf8());
    WsTest::setAppDirOverride(app.path());
    Dialogs::setTestMode(true);
    auto *created = new WindowUnderTest;
    created->resize(1400, 900);
    created->show();
    return created;
  }();
  return *w;
}

// Sets a search field without scheduling its delayed run.
void setQuiet(QLineEdit *field, const QString &text) {
  const QSignalBlocker blocker(field);
  field->setText(text);
}

// What the user waits for when a reply arrives, done as the window does it: the text set, every block
// highlighted (on a second thread while Qt builds the document), the match list rebuilt and the visible
// part laid out and painted.
void showReply(benchmark::State &state) {
  WindowUnderTest &w = window();
  setQuiet(w.txt_ResponseAra, QString());
  w.responseHighlighter()->setHiglihList();
  for (auto _ : state) {
    setHighlightedText(w.txe_Response, w.responseHighlighter(), reply());
    QCoreApplication::processEvents();
    state.PauseTiming();
    w.txe_Response->clear();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  addReplyCounters(state);
}
BENCHMARK(showReply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same with a bare editor of the same kind: the share of the work that is Qt's own.
void showReplyWithoutHighlighter(benchmark::State &state) {
  QPlainTextEdit edit;
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  edit.setFont(QFont(QStringLiteral("Monospace")));
  edit.resize(1000, 700);
  edit.show();
  for (auto _ : state) {
    edit.setPlainText(reply());
    QCoreApplication::processEvents();
    state.PauseTiming();
    edit.clear();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(showReplyWithoutHighlighter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One rehighlight of the whole reply with a searched word (arg 0: a plain word; arg 1: an expression,
// which runs in every block).
void rehighlightWithWord(benchmark::State &state) {
  WindowUnderTest &w = window();
  w.txe_Response->setPlainText(reply());
  const QString word = state.range(0) == 0 ? QStringLiteral("Kadıköy") : QStringLiteral("Yıl.az");
  w.responseHighlighter()->setHiglihList({word});
  for (auto _ : state)
    w.responseHighlighter()->rehighlight();
  w.responseHighlighter()->setHiglihList();
}
BENCHMARK(rehighlightWithWord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The whole delayed run of the reply's search field: select, recolour, rebuild the list.
void delayedSearchRun(benchmark::State &state) {
  WindowUnderTest &w = window();
  w.txe_Response->setPlainText(reply());
  setQuiet(w.txt_ResponseAra, QStringLiteral("Yılmaz"));
  for (auto _ : state)
    w.responseIcindeAra();
  state.counters["matches"] = double(w.responseSearch()->matches.size());
  setQuiet(w.txt_ResponseAra, QString());
}
BENCHMARK(delayedSearchRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A rematch of a plain word over the whole reply, as a button press or a text change does it (the pane's
// plain text included), and the bare match search over a text at hand.
void rematchPlainWord(benchmark::State &state) {
  WindowUnderTest &w = window();
  w.txe_Response->setPlainText(reply());
  setQuiet(w.txt_ResponseAra, QStringLiteral("Yılmaz"));
  for (auto _ : state)
    w.responseSearch()->rematch();
  state.counters["matches"] = double(w.responseSearch()->matches.size());
  setQuiet(w.txt_ResponseAra, QString());
}
BENCHMARK(rematchPlainWord)->Unit(benchmark::kMillisecond)->UseRealTime();

void findMatchesPlainWord(benchmark::State &state) {
  const QString query = QStringLiteral("Yılmaz");
  qsizetype found = 0;
  for (auto _ : state)
    found = findMatches(query, reply())->matches.size();
  state.counters["matches"] = double(found);
}
BENCHMARK(findMatchesPlainWord)->Unit(benchmark::kMillisecond)->UseRealTime();

// A figure of this process's status in MB (Linux; 0 elsewhere): VmHWM its peak resident memory, VmRSS
// its resident memory now. Writing 5 to clear_refs counts the peak again from there.
double statusMb(const std::string &key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0)
      return std::stod(line.substr(key.size() + 1)) / 1024.0;
  return 0;
}
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// 40 MiB of the layout, whole lines, as the large-reply view holds it.
const std::shared_ptr<const ReplyText> &largeReply() {
  static const std::shared_ptr<const ReplyText> text = [] {
    const std::string once = reply().toStdString() + "\n";
    std::string bytes;
    while (bytes.size() < (std::size_t(40) << 20))
      bytes += once;
    bytes.resize(bytes.rfind('\n', std::size_t(40) << 20) + 1);
    return std::make_shared<const ReplyText>(std::move(bytes));
  }();
  return text;
}

// The view's search as the window runs it, to its end: the worker searches, this thread takes the
// batches. Arg 0: an empty match at every character (x*); 1: a word; 2: an expression that backtracks
// without end, which stops the search. added_peak_mb is the memory the search took at its peak.
void searchLargeReply(benchmark::State &state) {
  const std::shared_ptr<const ReplyText> &text = largeReply();
  const QString expressions[] = {QStringLiteral("x*"), QStringLiteral("Yılmaz"), QStringLiteral("(\\w+\\s?)*$")};
  const QString expression = expressions[state.range(0)];
  double addedPeak = 0;
  std::size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetPeakResident();
    const double before = statusMb("VmRSS");
    state.ResumeTiming();
    {
      LargeReplySearch search;
      search.start(text, expression);
      while (search.running())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      kept = search.matches().size();
    }
    addedPeak = std::max(addedPeak, statusMb("VmHWM") - before);
  }
  state.counters["MB"] = double(text->text().size()) / 1e6;
  state.counters["kept"] = double(kept);
  state.counters["added_peak_mb"] = addedPeak;
}
BENCHMARK(searchLargeReply)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The editor's search over the 12 MB reply with an expression that backtracks without end: how long until
// it gives up, on the window's thread.
void findMatchesGivesUp(benchmark::State &state) {
  const QString query = QStringLiteral("(\\w+\\s?)*$");
  bool stopped = false;
  for (auto _ : state)
    stopped = findMatches(query, reply())->stopped;
  state.counters["stopped"] = stopped;
}
BENCHMARK(findMatchesGivesUp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
