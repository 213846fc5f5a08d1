#include "history/historystore.h"
#include "history/replycompression.h"

#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

RunRecord sampleRun(const std::string &service,
                    std::string reply = "{\"code\": \"200\", \"msg\": \"\", \"result\": []}") {
  return makeRunRecord(RunFacts{service, "http://127.0.0.1/stk/json", "{\"session_id\": \"S-1\", \"x\": 1}", "S-1", 200,
                                std::move(reply), 0.25, std::nullopt});
}

std::vector<std::int64_t> ids(const std::vector<RunSummary> &runs) {
  std::vector<std::int64_t> out;
  for (const auto &r : runs)
    out.push_back(r.id);
  return out;
}

} // namespace

class TestHistoryStore : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  fs::path file() const { return fs::path(dir.path().toStdString()) / "h" / "history.sqlite"; }

private slots:
  void init() {
    std::error_code ec;
    fs::remove_all(file().parent_path(), ec);
  }

  void recordsAndLoadsEveryField() {
    HistoryStore store(file());
    RunFacts facts{
        "stk_stok_listele.json", "http://127.0.0.1/stk/json", "{}", "", 502, "{\"code\": \"200\"}", 0.25, std::nullopt};
    facts.dnsSeconds = 0.001;
    facts.firstByteSeconds = 0.2;
    RunRecord run = makeRunRecord(facts);
    run.failure = "HTTP 502 Bad Gateway";
    const auto id = store.record(run);
    const auto loaded = store.load(id);
    QVERIFY(loaded);
    QCOMPARE(loaded->service, run.service);
    QCOMPARE(loaded->endpoint, run.endpoint);
    QCOMPARE(loaded->request, run.request);
    QCOMPARE(loaded->reply, run.reply);
    QCOMPARE(loaded->httpStatus, std::optional<long>(502));
    QCOMPARE(loaded->code, std::optional<std::string>("200"));
    QCOMPARE(loaded->elapsedSeconds, 0.25);
    QCOMPARE(loaded->dnsSeconds, std::optional<double>(0.001));
    QVERIFY(!loaded->connectSeconds);
    QCOMPARE(loaded->firstByteSeconds, std::optional<double>(0.2));
    QCOMPARE(loaded->failure, run.failure);
    QCOMPARE(loaded->timeMs, run.timeMs);
    QVERIFY(!store.load(id + 1));
  }

  // A database made before the Turkish failure line and the profile were kept still opens: its runs
  // read with the English description alone, and new runs keep both and their profile.
  void olderDatabaseGainsTheColumn() {
    fs::create_directories(file().parent_path());
    {
      sqlite3 *db = nullptr;
      QCOMPARE(sqlite3_open(file().string().c_str(), &db), SQLITE_OK);
      QCOMPARE(sqlite3_exec(db,
                            "CREATE TABLE runs(id INTEGER PRIMARY KEY AUTOINCREMENT, time_ms INTEGER NOT NULL, "
                            "service TEXT NOT NULL, endpoint TEXT NOT NULL, request TEXT NOT NULL, reply BLOB, "
                            "http_status INTEGER, code TEXT, elapsed REAL NOT NULL, dns REAL, connect REAL, tls REAL, "
                            "first_byte REAL, reply_size INTEGER NOT NULL, records INTEGER, failure TEXT, "
                            "stored_bytes INTEGER NOT NULL);"
                            "INSERT INTO runs(time_ms, service, endpoint, request, elapsed, reply_size, failure, "
                            "stored_bytes) VALUES(1, 'eski.json', 'e', '{}', 0.5, 0, 'Cannot connect', 10);",
                            nullptr, nullptr, nullptr),
               SQLITE_OK);
      sqlite3_close(db);
    }
    HistoryStore store(file());
    const auto older = store.load(1);
    QVERIFY(older);
    QCOMPARE(older->failure, std::optional<std::string>("Cannot connect"));
    QVERIFY(!older->failureUserText);
    QVERIFY(!older->profile);

    RunFacts facts{"yeni.json", "e", "{}", "oturum-9", std::nullopt, "", 0.1, "Cannot connect (oturum-9)"};
    facts.failureUserText = "Sunucuya bağlanılamadı (oturum-9).";
    facts.profile = "Müşteri A canlı";
    const auto id = store.record(makeRunRecord(facts));
    QCOMPARE(store.load(id)->failureUserText, std::optional<std::string>("Sunucuya bağlanılamadı (********)."));
    QCOMPARE(store.load(id)->profile, std::optional<std::string>("Müşteri A canlı"));
    QCOMPARE(store.list().front().profile, std::optional<std::string>("Müşteri A canlı"));
    QCOMPARE(store.load(id)->failure, std::optional<std::string>("Cannot connect (********)"));
    // Opened again, nothing is added twice.
    HistoryStore again(file());
    QCOMPARE(again.list().size(), std::size_t(2));
  }

  void masksTheSessionId() {
    HistoryStore store(file());
    const auto id =
        store.record(makeRunRecord(RunFacts{"s.json", "e", "{\"session_id\": \"S\\\"1\", \"a\": \"S\\\"1x\"}", "S\"1",
                                            200, "{\"code\": \"200\", \"msg\": \"S\\\"1\"}", 0.1, std::nullopt}));
    const auto loaded = store.load(id);
    QVERIFY(loaded);
    QVERIFY(loaded->request.find("S\\\"1") == std::string::npos);
    QVERIFY(loaded->request.find("********") != std::string::npos);
    QVERIFY(loaded->reply.find("S\\\"1") == std::string::npos);
    // Nothing of the identifier survives anywhere in the file, the write-ahead log included.
    for (const char *suffix : {"", "-wal"}) {
      std::ifstream in(file().string() + suffix, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      QVERIFY2(bytes.find("S\\\"1") == std::string::npos, suffix);
    }
  }

  void codeAndCount_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("records");
    QTest::newRow("listing") << "{\"stok_listele\": {}}"
                             << "{\"code\": \"200\", \"result\": [1, 2, 3]}"
                             << "200" << 3;
    QTest::newRow("not a listing") << "{}"
                                   << "{\"code\": \"200\", \"result\": [1, 2, 3]}"
                                   << "200" << -1;
    QTest::newRow("empty result") << "{\"_listele\": 1}"
                                  << "{\"code\": \"200\", \"result\": []}"
                                  << "200" << -1;
    QTest::newRow("numeric code") << "{}"
                                  << "{\"code\": 401}"
                                  << "401" << -1;
    QTest::newRow("no code") << "{}"
                             << "[1]"
                             << "" << -1;
    QTest::newRow("not json") << "{\"_listele\": 1}"
                              << "<html>"
                              << "" << -1;
  }
  void codeAndCount() {
    QFETCH(QString, body);
    QFETCH(QString, reply);
    QFETCH(QString, code);
    QFETCH(int, records);
    const RunRecord run =
        makeRunRecord(RunFacts{"s", "e", body.toStdString(), "", 200, reply.toStdString(), 0, std::nullopt});
    QCOMPARE(run.code.value_or(""), code.toStdString());
    QCOMPARE(run.records.value_or(-1), std::int64_t(records));
  }

  void listsNewestFirstFiltered() {
    HistoryStore store(file());
    store.record(sampleRun("stk_stok_listele.json"));
    store.record(sampleRun("sis_login.json"));
    store.record(sampleRun("stk_stok_kaydet.json"));
    QCOMPARE(ids(store.list()), (std::vector<std::int64_t>{3, 2, 1}));
    QCOMPARE(ids(store.list("stk_")), (std::vector<std::int64_t>{3, 1}));
    QCOMPARE(ids(store.list("", 2)), (std::vector<std::int64_t>{3, 2}));
    QCOMPARE(ids(store.list("nothing")), std::vector<std::int64_t>{});
    store.clear();
    QVERIFY(store.list().empty());
  }

  void keepsTheNewestByCount() {
    HistoryStore store(file(), HistoryLimits{3, 1LL << 40});
    for (int i = 0; i < 5; ++i)
      store.record(sampleRun("s.json"));
    QCOMPARE(ids(store.list()), (std::vector<std::int64_t>{5, 4, 3}));
  }

  void keepsTheNewestBySize() {
    // Replies that do not compress: each takes about its own size.
    std::string noise(20000, '\0');
    std::uint32_t x = 1;
    for (char &c : noise)
      c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    HistoryStore store(file(), HistoryLimits{1000, 50000});
    for (int i = 0; i < 6; ++i)
      store.record(sampleRun("s.json", noise));
    QCOMPARE(ids(store.list()), (std::vector<std::int64_t>{6, 5}));
    QVERIFY(store.storedBytes() <= 50000);
    QCOMPARE(store.load(6)->reply, noise);
  }

  void twoWritersAtOnce() {
    { HistoryStore create(file()); }
    auto writer = [this](const char *service, std::atomic<int> *failures) {
      try {
        HistoryStore store(file());
        for (int i = 0; i < 40; ++i)
          store.record(sampleRun(service));
      } catch (const std::exception &) {
        ++*failures;
      }
    };
    std::atomic<int> failures = 0;
    std::thread a(writer, "window.json", &failures), b(writer, "cli.json", &failures);
    a.join();
    b.join();
    QCOMPARE(failures.load(), 0);
    HistoryStore store(file());
    QCOMPARE(store.list("window").size(), std::size_t(40));
    QCOMPARE(store.list("cli").size(), std::size_t(40));

    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(file().string().c_str(), &db), SQLITE_OK);
    sqlite3_stmt *mode = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr);
    QCOMPARE(sqlite3_step(mode), SQLITE_ROW);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(mode, 0))), QByteArray("wal"));
    sqlite3_finalize(mode);
    sqlite3_close(db);
  }

  void setsAsideWhatIsNoDatabase() {
    fs::create_directories(file().parent_path());
    const std::string junk(5000, 'j');
    std::ofstream(file(), std::ios::binary) << junk;
    HistoryStore store(file());
    QVERIFY(store.setAsideFile());
    std::ifstream kept(*store.setAsideFile(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    QCOMPARE(bytes, junk);
    QCOMPARE(store.record(sampleRun("s.json")), std::int64_t(1));
    QVERIFY(!HistoryStore(file()).setAsideFile());
  }

  void setsAsideADamagedDatabase() {
    {
      HistoryStore store(file());
      store.record(sampleRun("s.json"));
    }
    // Overwrite the schema page: the header stays, the rest is rubbish.
    {
      std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(100);
      const std::string rubbish(3000, '\x7f');
      f.write(rubbish.data(), static_cast<std::streamsize>(rubbish.size()));
    }
    HistoryStore store(file());
    QVERIFY(store.setAsideFile());
    QVERIFY(fs::exists(*store.setAsideFile()));
    QVERIFY(store.list().empty());
    store.record(sampleRun("s.json"));
    QCOMPARE(store.list().size(), std::size_t(1));
  }

  void unwritablePlaces() {
    // The folder cannot be made: a file stands where it should be.
    fs::create_directories(file().parent_path().parent_path());
    std::ofstream(file().parent_path()) << "x";
    QVERIFY_THROWS_EXCEPTION(HistoryError, HistoryStore{file()});
    fs::remove(file().parent_path());
#ifndef _WIN32
    if (geteuid() == 0)
      QSKIP("root writes into read-only folders");
    fs::create_directories(file().parent_path());
    chmod(file().parent_path().c_str(), 0500);
    QVERIFY_THROWS_EXCEPTION(HistoryError, HistoryStore{file()});
    chmod(file().parent_path().c_str(), 0700);
#endif
  }

  void lockedDatabase() {
    { HistoryStore create(file()); }
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(file().string().c_str(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other,
                          "BEGIN IMMEDIATE; INSERT INTO runs(time_ms, service, endpoint, request, elapsed, "
                          "reply_size, stored_bytes) VALUES(0, 'other', '', '', 0, 0, 0)",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    HistoryStore store(file(), {}, 50);
    try {
      store.record(sampleRun("s.json"));
      QFAIL("a locked database took the run");
    } catch (const HistoryError &failure) { // the window says it is locked, not SQLite's English alone
      QCOMPARE(failure.reason(), HistoryError::Reason::Busy);
    }
    QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    store.record(sampleRun("s.json"));
    QCOMPARE(store.list().size(), std::size_t(2));
  }

  // The common causes of a failure are told apart for the window's Turkish.
  void failureReasons_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("systemErrno");
    QTest::addColumn<int>("reason");
    using R = HistoryError::Reason;
    QTest::newRow("busy") << SQLITE_BUSY << 0 << int(R::Busy);
    QTest::newRow("locked table") << SQLITE_LOCKED_SHAREDCACHE << 0 << int(R::Busy);
    QTest::newRow("disk full") << SQLITE_FULL << 0 << int(R::DiskFull);
    QTest::newRow("write error, no space") << SQLITE_IOERR_WRITE << ENOSPC << int(R::DiskFull);
    QTest::newRow("cannot open, permission") << SQLITE_CANTOPEN << EACCES << int(R::Denied);
    QTest::newRow("read-only file") << SQLITE_READONLY << 0 << int(R::Denied);
    QTest::newRow("read-only file system") << SQLITE_IOERR_WRITE << EROFS << int(R::Denied);
    QTest::newRow("damaged") << SQLITE_CORRUPT << 0 << int(R::Damaged);
    QTest::newRow("not a database") << SQLITE_NOTADB << 0 << int(R::Damaged);
    QTest::newRow("folder missing") << SQLITE_CANTOPEN << ENOENT << int(R::Other);
    QTest::newRow("read error") << SQLITE_IOERR_READ << EIO << int(R::Other);
  }
  void failureReasons() {
    QFETCH(int, code);
    QFETCH(int, systemErrno);
    QFETCH(int, reason);
    const HistoryError::Reason found = historyReasonOf(code, systemErrno);
    QCOMPARE(int(found), reason);
    QCOMPARE(historyReasonUserText(found).empty(), found == HistoryError::Reason::Other);
  }

  void compression() {
    const std::string bytes(100000, 'a');
    const std::string packed = compressReply(bytes);
    QVERIFY(packed.size() < 1000);
    QCOMPARE(decompressReply(packed), bytes);
    try {
      decompressReply("not zstd");
      QFAIL("a damaged reply unpacked");
    } catch (const HistoryError &failure) {
      QCOMPARE(failure.reason(), HistoryError::Reason::Damaged);
    }
  }
};

QTEST_APPLESS_MAIN(TestHistoryStore)
#include "test_historystore.moc"
