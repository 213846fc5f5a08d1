// One history shared by the window and `orvws run`: the window keeps a store open on its GUI thread and
// opens others on workers to write and load runs, while another process writes runs of its own.
#include "tests/history/sharedruns.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::set<std::string> services(const std::vector<RunSummary> &runs) {
  std::set<std::string> names;
  for (const RunSummary &run : runs)
    names.insert(run.service);
  return names;
}

// Files beside the history that a store set aside.
QStringList setAsideFiles(const fs::path &folder) {
  QStringList found;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".damaged-") != std::string::npos)
      found << QString::fromStdString(entry.path().filename().string());
  return found;
}

// Problems met by the window's threads, said together at the end.
class Problems {
public:
  void add(const std::string &problem) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (all_.size() < 20)
      all_.push_back(problem);
  }
  QString text() const {
    QString joined;
    for (const std::string &problem : all_)
      joined += QString::fromStdString(problem) + QLatin1Char('\n');
    return joined;
  }
  bool empty() const { return all_.empty(); }

private:
  std::mutex mutex_;
  std::vector<std::string> all_;
};

} // namespace

class TestHistorySharing : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  fs::path file() const { return fs::path(dir.path().toStdString()) / "h" / "history.sqlite"; }

  QStringList writerArguments(const QString &writer, int rounds, std::size_t largeBytes) const {
    return {QString::fromStdString(file().string()), writer, QString::number(rounds), QString::number(largeBytes)};
  }
  // The services of every run as another process reads them; each run must read back whole there.
  std::set<std::string> servicesInAnotherProcess() {
    QProcess reader;
    reader.start(QStringLiteral(HISTORY_WRITER), {QString::fromStdString(file().string()), QStringLiteral("--check")});
    const bool finished = reader.waitForFinished(60000);
    const QString failures = QString::fromUtf8(reader.readAllStandardError());
    std::set<std::string> names;
    if (!finished || reader.exitCode() != 0) {
      qWarning("the other process read: exit %d, %s", reader.exitCode(), qPrintable(failures));
      return names;
    }
    for (const QByteArray &line : reader.readAllStandardOutput().split('\n'))
      if (!line.isEmpty())
        names.insert(line.toStdString());
    return names;
  }
  static int runWriter(const QStringList &arguments, QString *failures) {
    QProcess writer;
    writer.start(QStringLiteral(HISTORY_WRITER), arguments);
    const bool finished = writer.waitForFinished(60000);
    *failures = QString::fromUtf8(writer.readAllStandardError());
    return finished ? writer.exitCode() : -1;
  }

private slots:
  void init() {
    std::error_code ec;
    fs::remove_all(file().parent_path(), ec);
  }

  // The window's stores keep one another's hold on the file: a run that another process writes and a
  // run that the window writes afterwards are seen by both, whichever store wrote it.
  void runsWrittenBesideTheWindowAreSeenByBoth() {
    {
      HistoryStore create(file());
      create.record(sharedRun("window", 0, 200));
    }
    HistoryStore page(file()); // the page's own, open the whole time
    QCOMPARE(page.list().size(), std::size_t(1));
    {
      HistoryStore writer(file()); // as the page writes a run, on a worker with a store of its own
      writer.record(sharedRun("window", 1, 200));
    }
    QString failures;
    QCOMPARE(runWriter(writerArguments(QStringLiteral("cli"), 1, 200), &failures), 0);
    page.record(sharedRun("window", 2, 200));
    const std::set<std::string> all{sharedRunService("window", 0, 200), sharedRunService("window", 1, 200),
                                    sharedRunService("cli", 0, 200), sharedRunService("window", 2, 200)};
    QCOMPARE(services(page.list()), all);
    QCOMPARE(servicesInAnotherProcess(), all);
    QCOMPARE(setAsideFiles(file().parent_path()), QStringList());
  }

  // Another process finds the history damaged and sets it aside while the window's store has it open:
  // the window's store goes on with the new file, says where the old one went, and what it writes
  // afterwards is seen by the other process.
  void followsTheFileThatAnotherProcessSetAside() {
    {
      HistoryStore create(file());
      create.record(sharedRun("window", 0, 200));
    } // its log is written back into the file on closing: the damage below is seen by every store
    HistoryStore page(file());
    QCOMPARE(page.list().size(), std::size_t(1));
    QString failures;
    QCOMPARE(runWriter({QString::fromStdString(file().string()), QStringLiteral("--damage")}, &failures), 0);
    QCOMPARE(runWriter(writerArguments(QStringLiteral("cli"), 1, 200), &failures), 2); // it set the file aside
    const QStringList aside = setAsideFiles(file().parent_path()).filter(QRegularExpression("damaged-[0-9-]+$"));
    QCOMPARE(aside.size(), 1);

    QCOMPARE(page.list().size(), std::size_t(0));
    const std::optional<fs::path> told = page.takeSetAsideElsewhere();
    QVERIFY(told);
    QCOMPARE(QString::fromStdString(told->filename().string()), aside.front());
    QVERIFY(!page.takeSetAsideElsewhere()); // said once
    page.record(sharedRun("window", 1, 200));
    QCOMPARE(servicesInAnotherProcess(), std::set<std::string>{sharedRunService("window", 1, 200)});
  }

  // The window and another process write large and small runs at once, the window's page reading and a
  // worker loading runs meanwhile as the page does: no file is set aside, and every run reads back
  // whole in both processes.
  void largeAndSmallRunsFromTwoProcesses() {
    constexpr int kRounds = 45;
    constexpr std::size_t kLarge = std::size_t(4) << 20;
    { HistoryStore create(file()); }
    HistoryStore page(file());
    QProcess cli;
    cli.start(QStringLiteral(HISTORY_WRITER), writerArguments(QStringLiteral("cli"), kRounds, kLarge));
    QVERIFY(cli.waitForStarted());

    Problems problems;
    std::atomic<bool> windowWriting{true};
    auto note = [&problems](const char *who, const std::exception &failure) {
      problems.add(std::string(who) + ": " + failure.what());
    };
    // As the page records a run: on its writer thread, through a store of its own.
    std::thread writer([&] {
      for (int n = 0; n < kRounds; ++n) {
        try {
          HistoryStore store(file());
          if (store.setAsideFile())
            problems.add("the window's writer set aside " + store.setAsideFile()->string());
          store.record(sharedRun("window", n, n % 3 == 0 ? kLarge : 200));
        } catch (const std::exception &failure) {
          note("the window's writer", failure);
        }
      }
      windowWriting = false;
    });
    // As the page opens a large run: on a worker, through a store of its own.
    std::thread loader([&] {
      while (windowWriting) {
        try {
          HistoryStore store(file());
          if (store.setAsideFile())
            problems.add("the window's loader set aside " + store.setAsideFile()->string());
          for (const RunSummary &summary : store.list({}, 2))
            if (const std::optional<RunRecord> run = store.load(summary.id))
              if (const std::string problem = sharedRunProblem(*run); !problem.empty())
                problems.add("the window's loader: " + problem);
        } catch (const std::exception &failure) {
          note("the window's loader", failure);
        }
      }
    });
    bool cliDone = false;
    while (!cliDone || windowWriting) {
      try {
        const std::vector<RunSummary> runs = page.list({}, 1);
        if (!runs.empty() && runs.front().replySize < 1000)
          if (const std::optional<RunRecord> run = page.load(runs.front().id))
            if (const std::string problem = sharedRunProblem(*run); !problem.empty())
              problems.add("the page: " + problem);
      } catch (const std::exception &failure) {
        note("the page", failure);
      }
      if (!cliDone)
        cliDone = cli.waitForFinished(10) || cli.state() == QProcess::NotRunning;
    }
    writer.join();
    loader.join();
    QCOMPARE(setAsideFiles(file().parent_path()), QStringList());
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0,
             qPrintable(QString::fromUtf8(cli.readAllStandardError())));
    QVERIFY2(problems.empty(), qPrintable(problems.text()));

    std::set<std::string> all;
    for (int n = 0; n < kRounds; ++n)
      for (const char *who : {"window", "cli"})
        all.insert(sharedRunService(who, n, n % 3 == 0 ? kLarge : 200));
    QCOMPARE(services(page.list()), all);
    for (const RunSummary &summary : page.list()) {
      const std::optional<RunRecord> run = page.load(summary.id);
      QVERIFY(run);
      QCOMPARE(sharedRunProblem(*run), std::string());
    }
    QCOMPARE(servicesInAnotherProcess(), all);
  }
};

QTEST_GUILESS_MAIN(TestHistorySharing)
#include "test_historysharing.moc"
