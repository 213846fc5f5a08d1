// The history's files under an unlucky day: damaged stored replies, a permissive umask, a full disk,
// reads that fail or give rubbish, a locked database.
#include "history/historystore.h"
#include "history/replycompression.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

Q_DECLARE_METATYPE(std::string)

namespace {

RunRecord sampleRun() {
  return makeRunRecord(RunFacts{"s.json", "http://127.0.0.1/stk/json", "{}", "", 200,
                                "{\"code\": \"200\", \"msg\": \"\", \"result\": []}", 0.25, std::nullopt});
}

// zstd frames made by hand: the magic number, a header, blocks.
std::string frameHeader(bool withSize, unsigned long long size) {
  std::string frame = "\x28\xB5\x2F\xFD";
  frame += static_cast<char>(withSize ? 0xC0 : 0x00); // 8-byte content size or none; a window follows
  frame += static_cast<char>(0x48);                   // a window of 512 KiB
  for (int i = 0; withSize && i < 8; ++i)
    frame += static_cast<char>((size >> (8 * i)) & 0xFF);
  return frame;
}
// A block header: last, type (0 raw, 1 repeated byte), size.
std::string blockHeader(bool last, int type, std::uint32_t size) {
  const std::uint32_t word = (last ? 1u : 0u) | (static_cast<std::uint32_t>(type) << 1) | (size << 3);
  return {static_cast<char>(word & 0xFF), static_cast<char>((word >> 8) & 0xFF), static_cast<char>(word >> 16)};
}
std::string rawBlock(const std::string &bytes, bool last = true) {
  return blockHeader(last, 0, static_cast<std::uint32_t>(bytes.size())) + bytes;
}
// `count` blocks of 128 KiB of one byte each: four bytes a block.
std::string repeatedBlocks(std::size_t count, bool endsTheFrame = true) {
  std::string blocks;
  for (std::size_t i = 0; i < count; ++i)
    blocks += blockHeader(endsTheFrame && i + 1 == count, 1, 128 * 1024) + "a";
  return blocks;
}

#ifndef _WIN32
// A file system that fails on demand: SQLite's own, with every write failing as a write on a full
// disk fails while `failWritesWith` is set, every read failing while `failReadsWith` is set, and every
// read of the next database file opened giving rubbish while `rubbishDatabases` is set, as a read under
// another program's write could.
struct UnluckyDisk {
  struct File {
    sqlite3_file base;
    sqlite3_file *real;
    bool rubbish;
  };
  static inline sqlite3_vfs *real = nullptr;
  static inline sqlite3_vfs vfs{};
  static inline sqlite3_io_methods methods{};
  static inline int failWritesWith = 0;
  static inline int failReadsWith = 0;
  static inline int rubbishDatabases = 0;

  static sqlite3_file *of(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }

  static void install() {
    if (real == nullptr)
      real = sqlite3_vfs_find(nullptr);
    vfs = *real;
    vfs.zName = "orvws-unlucky-disk";
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    vfs.xOpen = [](sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags) {
      auto *shim = reinterpret_cast<File *>(file);
      shim->real = reinterpret_cast<sqlite3_file *>(shim + 1);
      shim->rubbish = (flags & SQLITE_OPEN_MAIN_DB) != 0 && rubbishDatabases > 0;
      if (shim->rubbish)
        --rubbishDatabases;
      const int rc = real->xOpen(real, name, shim->real, flags, outFlags);
      shim->base.pMethods = shim->real->pMethods ? &methods : nullptr;
      return rc;
    };
    methods.iVersion = 3;
    methods.xClose = [](sqlite3_file *f) { return of(f)->pMethods->xClose(of(f)); };
    methods.xRead = [](sqlite3_file *f, void *p, int n, sqlite3_int64 at) {
      if (failReadsWith != 0)
        return failReadsWith;
      const int rc = of(f)->pMethods->xRead(of(f), p, n, at);
      if (rc == SQLITE_OK && reinterpret_cast<File *>(f)->rubbish)
        std::memset(p, 0x7f, static_cast<std::size_t>(n));
      return rc;
    };
    methods.xWrite = [](sqlite3_file *f, const void *p, int n, sqlite3_int64 at) {
      if (failWritesWith != 0) {
        errno = ENOSPC;
        return failWritesWith;
      }
      return of(f)->pMethods->xWrite(of(f), p, n, at);
    };
    methods.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) { return of(f)->pMethods->xTruncate(of(f), size); };
    methods.xSync = [](sqlite3_file *f, int flags) { return of(f)->pMethods->xSync(of(f), flags); };
    methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) { return of(f)->pMethods->xFileSize(of(f), size); };
    methods.xLock = [](sqlite3_file *f, int lock) { return of(f)->pMethods->xLock(of(f), lock); };
    methods.xUnlock = [](sqlite3_file *f, int lock) { return of(f)->pMethods->xUnlock(of(f), lock); };
    methods.xCheckReservedLock = [](sqlite3_file *f, int *out) {
      return of(f)->pMethods->xCheckReservedLock(of(f), out);
    };
    methods.xFileControl = [](sqlite3_file *f, int op, void *arg) {
      return of(f)->pMethods->xFileControl(of(f), op, arg);
    };
    methods.xSectorSize = [](sqlite3_file *f) { return of(f)->pMethods->xSectorSize(of(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file *f) { return of(f)->pMethods->xDeviceCharacteristics(of(f)); };
    methods.xShmMap = [](sqlite3_file *f, int page, int size, int extend, void volatile **p) {
      return of(f)->pMethods->xShmMap(of(f), page, size, extend, p);
    };
    methods.xShmLock = [](sqlite3_file *f, int offset, int n, int flags) {
      return of(f)->pMethods->xShmLock(of(f), offset, n, flags);
    };
    methods.xShmBarrier = [](sqlite3_file *f) { of(f)->pMethods->xShmBarrier(of(f)); };
    methods.xShmUnmap = [](sqlite3_file *f, int remove) { return of(f)->pMethods->xShmUnmap(of(f), remove); };
    methods.xFetch = [](sqlite3_file *f, sqlite3_int64 at, int n, void **p) {
      return of(f)->pMethods->xFetch(of(f), at, n, p);
    };
    methods.xUnfetch = [](sqlite3_file *f, sqlite3_int64 at, void *p) {
      return of(f)->pMethods->xUnfetch(of(f), at, p);
    };
    sqlite3_vfs_register(&vfs, 1);
  }
  static void remove() {
    failWritesWith = failReadsWith = rubbishDatabases = 0;
    sqlite3_vfs_unregister(&vfs);
  }
  // Installed as SQLite's default for the life of one test.
  struct Installed {
    Installed() { install(); }
    ~Installed() { remove(); }
    Installed(const Installed &) = delete;
    Installed &operator=(const Installed &) = delete;
  };
};

// What stands in the way of opening the history.
enum Condition { RubbishOnce, FailingReads, Locked, RubbishInFile };

int modeOf(const fs::path &path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 ? static_cast<int>(s.st_mode & 07777) : -1;
}
#endif

} // namespace

class TestHistoryFiles : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  fs::path file() const { return fs::path(dir.path().toStdString()) / "h" / "history.sqlite"; }

private slots:
  void init() {
    std::error_code ec;
    fs::remove_all(file().parent_path(), ec);
    fs::remove_all(fs::path(dir.path().toStdString()) / "a", ec);
  }

  void damagedReplies_data() {
    QTest::addColumn<std::string>("stored");
    QTest::newRow("claims 20 GiB") << frameHeader(true, 20ULL << 30) + rawBlock("hello");
    QTest::newRow("claims 2^62") << frameHeader(true, 1ULL << 62) + rawBlock("hello");
    QTest::newRow("claims one byte beyond the limit")
        << frameHeader(true, (1ULL << 20) + 1) + repeatedBlocks(8, false) + rawBlock("x");
    QTest::newRow("unknown size, unpacks to 20 GiB") << frameHeader(false, 0) + repeatedBlocks(20 * 8 * 1024);
    QTest::newRow("unknown size, cut off") << frameHeader(false, 0) + blockHeader(true, 0, 100) + "hello";
    QTest::newRow("a block cut off") << frameHeader(true, 10) + rawBlock("hello", false);
    QTest::newRow("gives less than it claims") << frameHeader(true, 1000) + rawBlock("hello");
    QTest::newRow("bytes after the frame") << compressReply("{\"code\": \"200\"}") + "xx";
    QTest::newRow("no zstd at all") << std::string("{\"code\": \"200\"}");
    QTest::newRow("the magic number alone") << std::string("\x28\xB5\x2F\xFD");
  }
  // A stored reply whatever its header claims is read in pieces against the limit: the damage is said,
  // and no more memory is taken than the limit. Read in a child with little address space, so that
  // a reader that believes the header fails there instead of taking the machine's memory.
  void damagedReplies() {
    QFETCH(std::string, stored);
    HistoryLimits limits;
    limits.maxReplyBytes = 1 << 20;
    std::int64_t id = 0;
    {
      HistoryStore store(file(), limits);
      id = store.record(sampleRun());
    }
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(file().string().c_str(), &db), SQLITE_OK);
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE runs SET reply = ? WHERE id = ?", -1, &update, nullptr);
    sqlite3_bind_blob(update, 1, stored.data(), static_cast<int>(stored.size()), SQLITE_STATIC);
    sqlite3_bind_int64(update, 2, id);
    QCOMPARE(sqlite3_step(update), SQLITE_DONE);
    sqlite3_finalize(update);
    sqlite3_close(db);

    enum Outcome { Damaged = 0, OtherError = 1, Read = 2, Other = 3 };
    auto readIt = [&]() -> int {
      try {
        HistoryStore store(file(), limits);
        store.load(id);
        return Read;
      } catch (const HistoryError &error) {
        const std::string expected = "the stored reply of run " + std::to_string(id) + " is damaged";
        return error.what() == expected ? Damaged : OtherError;
      } catch (...) {
        return Other;
      }
    };
#ifdef _WIN32
    QCOMPARE(readIt(), int(Damaged));
#else
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
#ifdef __linux__
      std::ifstream statm("/proc/self/statm");
      unsigned long long pages = 0;
      statm >> pages;
      const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
      const rlimit limit{room, room};
      setrlimit(RLIMIT_AS, &limit);
#endif
      _exit(readIt());
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), int(Damaged));
#endif
  }

  // A reply beyond the history's limit (a raised reply limit, or a masking that lengthened it) is not
  // kept, so that no stored reply ever reads as damaged; the run itself is.
  void replyBeyondTheLimitIsNotKept() {
    HistoryLimits limits;
    limits.maxReplyBytes = 1000;
    HistoryStore store(file(), limits);
    RunRecord run = sampleRun();
    run.reply = std::string(1001, 'a');
    run.replySize = 1001;
    const auto loaded = store.load(store.record(run));
    QVERIFY(loaded);
    QCOMPARE(loaded->reply, std::string());
    QCOMPARE(loaded->replySize, std::int64_t(1001));
    run.reply.pop_back();
    QCOMPARE(store.load(store.record(run))->reply, run.reply);
  }

#ifndef _WIN32
  void ownerOnly_data() {
    QTest::addColumn<int>("mask");
    QTest::newRow("umask 0000") << 0;
    QTest::newRow("umask 0022") << 022;
  }
  // Folders 0700, the database, its log and the log's index 0600, whatever the umask.
  void ownerOnly() {
    QFETCH(int, mask);
    const fs::path top = fs::path(dir.path().toStdString()) / "a";
    const fs::path database = top / "b" / "history.sqlite";
    const mode_t before = ::umask(static_cast<mode_t>(mask));
    {
      HistoryStore store(database);
      store.record(sampleRun());
      QCOMPARE(modeOf(top), 0700);
      QCOMPARE(modeOf(top / "b"), 0700);
      for (const char *suffix : {"", "-wal", "-shm"})
        QVERIFY2(modeOf(database.string() + suffix) == 0600,
                 qPrintable(QString("%1: %2").arg(suffix).arg(modeOf(database.string() + suffix), 0, 8)));
    }
    ::umask(before);
  }

  // A history that an earlier version made readable by everyone is made the owner's alone.
  void olderHistoryIsRestricted() {
    { HistoryStore create(file()); }
    for (const char *suffix : {"", "-wal", "-shm"}) {
      std::ofstream(file().string() + suffix, std::ios::app).flush();
      ::chmod((file().string() + suffix).c_str(), 0644);
    }
    HistoryStore store(file());
    store.record(sampleRun());
    for (const char *suffix : {"", "-wal", "-shm"})
      QCOMPARE(modeOf(file().string() + suffix), 0600);
    QCOMPARE(store.list().size(), std::size_t(1));
  }

  void fullDisk() {
    const UnluckyDisk::Installed fullDisk;
    {
      HistoryStore store(file());
      store.record(sampleRun());
      UnluckyDisk::failWritesWith = SQLITE_FULL;
      QString message;
      try {
        store.record(sampleRun());
      } catch (const HistoryError &error) {
        message = QString::fromUtf8(error.what());
      }
      UnluckyDisk::failWritesWith = 0;
      QVERIFY2(message.startsWith("cannot write the history: the disk is full (no space left on the device that "
                                  "holds " +
                                  QString::fromStdString(file().string()) + ")"),
               qPrintable(message));
      QVERIFY2(message.contains("free some space"), qPrintable(message));
      store.record(sampleRun());
      QCOMPARE(store.list().size(), std::size_t(2));
    }
  }

  void setsAsideOnlyConfirmedDamage_data() {
    QTest::addColumn<int>("condition");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("setAside");
    QTest::newRow("a read under another program's write") << int(RubbishOnce) << true << false;
    QTest::newRow("failing reads") << int(FailingReads) << false << false;
    QTest::newRow("locked by another connection") << int(Locked) << false << false;
    QTest::newRow("rubbish in the file") << int(RubbishInFile) << true << true;
  }
  // Only damage that a check on a connection of its own confirms sets the history aside; a file that
  // is busy, locked or cannot be read stays where it is, with its runs.
  void setsAsideOnlyConfirmedDamage() {
    QFETCH(int, condition);
    QFETCH(bool, opens);
    QFETCH(bool, setAside);
    {
      HistoryStore create(file());
      create.record(sampleRun());
    } // its log is written back into the file on closing
    const UnluckyDisk::Installed disk;
    sqlite3 *holder = nullptr;
    switch (condition) {
    case RubbishOnce:
      UnluckyDisk::rubbishDatabases = 1;
      break;
    case FailingReads:
      UnluckyDisk::failReadsWith = SQLITE_IOERR_READ;
      break;
    case Locked:
      QCOMPARE(sqlite3_open(file().string().c_str(), &holder), SQLITE_OK);
      QCOMPARE(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
               SQLITE_OK);
      break;
    case RubbishInFile: {
      std::fstream bytes(file(), std::ios::in | std::ios::out | std::ios::binary);
      bytes.seekp(100);
      bytes << std::string(3000, '\x7f');
    } break;
    }
    try {
      HistoryStore store(file(), {}, 50);
      QVERIFY(opens);
      QCOMPARE(bool(store.setAsideFile()), setAside);
      QCOMPARE(store.list().size(), std::size_t(setAside ? 0 : 1));
    } catch (const HistoryError &error) {
      QVERIFY2(!opens, error.what());
    }
    UnluckyDisk::failReadsWith = 0;
    sqlite3_close_v2(holder);
    int setAsideFiles = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(file().parent_path()))
      setAsideFiles +=
          QString::fromStdString(entry.path().filename().string()).contains(QRegularExpression("\\.damaged-[0-9-]+$"));
    QCOMPARE(setAsideFiles, setAside ? 1 : 0);
    QCOMPARE(HistoryStore(file()).list().size(), std::size_t(setAside ? 0 : 1));
  }
#endif
};

QTEST_APPLESS_MAIN(TestHistoryFiles)
#include "test_historyfiles.moc"
