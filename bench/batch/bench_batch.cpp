// A batch run of N templates against the demo server on loopback: `orvws run --all` as a CI job starts
// it (whole process: start, login, N runs with checks and a JSON report, logout), with the process's
// peak memory, to show that time grows with N and memory does not.
#include "tests/support/core/demoserverprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {
DemoServerProcess *demo = nullptr;

// A catalogue of n templates: the shipped ones that only read, copied as variants until there are n.
bool makeCatalogue(const QString &root, int n) {
  const QString shipped = QStringLiteral(ORVWS_SOURCE_DIR "/json_files/");
  const char *reading[] = {
      "bcs/bcs_banka/bcs_banka_listele.json",   "bcs/bcs_banka/bcs_bankahareket_listele.json",
      "bcs/bcs_cek/bcs_ceksenet_listele.json",  "scf/scf_cari/scf_carikart_listele.json",
      "scf/scf_fatura/scf_fatura_listele.json", "scf/scf_stok/scf_stokkart_listele.json",
      "sis/sis_genel/sis_versiyon.json",        "sis/sis_yetki/sis_yetkili_firma_donem_sube_depo.json"};
  for (int i = 0; i < n; ++i) {
    const QString source = reading[i % 8];
    QString target = source;
    target.replace(".json", QString("@k%1.json").arg(i, 4, 10, QChar('0')));
    QDir(root).mkpath(QFileInfo(target).path());
    if (!QFile::copy(shipped + source, root + "/" + target))
      return false;
  }
  return true;
}

// Runs the program, waits for it, and gives its exit code and peak resident memory in kilobytes.
int runProcess(const std::vector<std::string> &arguments, long &maxRssKb) {
  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    return -1;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  maxRssKb = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void batchRun(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  QTemporaryDir folder;
  if (!makeCatalogue(folder.filePath("json_files"), n)) {
    state.SkipWithError("cannot make the catalogue");
    return;
  }
  const std::string orvws = QFileInfo(DemoServerProcess::executable()).dir().filePath("orvws").toStdString();
  const std::vector<std::string> arguments{orvws,
                                           "run",
                                           "--address=" + demo->baseUrl(),
                                           "--user=demo",
                                           "--password-env=DEMO_PW",
                                           "--firm=1",
                                           "--period=1",
                                           "--no-history",
                                           "--catalogue=" + folder.filePath("json_files").toStdString(),
                                           "--json=" + folder.filePath("runs.json").toStdString(),
                                           "--all"};
  long maxRss = 0;
  for (auto _ : state) {
    if (runProcess(arguments, maxRss) != 0) {
      state.SkipWithError("orvws run failed");
      return;
    }
  }
  state.counters["peak_MB"] = static_cast<double>(maxRss) / 1024;
  state.counters["templates"] = n;
}
BENCHMARK(batchRun)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  qputenv("DEMO_PW", "demo");
  DemoServerProcess server;
  server.setRecordRequests(false);
  if (!server.start()) {
    std::cerr << "demo server: " << server.errorText().toStdString() << "\n";
    return 1;
  }
  demo = &server;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
