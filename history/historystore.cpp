/*
 * Keeps the recorded runs in one SQLite table. The constructor opens the file, creates or
 * completes the table, and starts a new file when a separate check confirms damage. Reading,
 * writing and clearing each begin with followFile(), so they work on the file the path names now,
 * even after it was renamed away and replaced. The connection and the identity of its file belong
 * together: openAttempts() sets both and close() drops both. SQLite errors leave through fail(),
 * which turns the result code and errno into a HistoryError with a reason.
 */
#include "history/historystore.h"

#include "common/timestamp.h"
#include "common/utf8path.h"
#include "history/privatefiles.h"
#include "history/replycompression.h"

#include <sqlite3.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <type_traits>

namespace {

// Binds and steps one statement, finalised on every way out.
class Statement {
public:
  // A failed prepare leaves stmt_ null and keeps the code, since later calls on the connection may
  // overwrite its error.
  Statement(sqlite3 *db, const char *sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      code_ = sqlite3_errcode(db);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;

  bool prepared() const { return stmt_ != nullptr; }
  int prepareCode() const { return code_; }
  void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
  // SQLITE_STATIC makes SQLite keep the pointer instead of a copy, so the string must stay alive
  // and unchanged until the last step.
  void bind(int i, const std::string &v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }
  void bindBlob(int i, const std::string &v) {
    sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }
  // An empty optional is stored as NULL. The casts pick the overload: an int, for example, would
  // be ambiguous between the 64-bit integer and the double.
  template <typename T> void bind(int i, const std::optional<T> &v) {
    if (!v)
      sqlite3_bind_null(stmt_, i);
    else if constexpr (std::is_floating_point_v<T>)
      bind(i, static_cast<double>(*v));
    else if constexpr (std::is_integral_v<T>)
      bind(i, static_cast<std::int64_t>(*v));
    else
      bind(i, *v);
  }
  int step() { return sqlite3_step(stmt_); }

  std::int64_t integer(int c) const { return sqlite3_column_int64(stmt_, c); }
  double real(int c) const { return sqlite3_column_double(stmt_, c); }
  bool isNull(int c) const { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
  // The pointer is fetched before the length, the order SQLite asks for. It is null for NULL and
  // for a blob of no bytes, and both give an empty string; optText() keeps NULL apart.
  std::string text(int c) const {
    const auto *p = static_cast<const char *>(sqlite3_column_blob(stmt_, c));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c))) : std::string();
  }
  std::optional<std::string> optText(int c) const { return isNull(c) ? std::nullopt : std::optional(text(c)); }
  std::optional<double> optReal(int c) const { return isNull(c) ? std::nullopt : std::optional(real(c)); }
  std::optional<std::int64_t> optInteger(int c) const { return isNull(c) ? std::nullopt : std::optional(integer(c)); }

private:
  sqlite3 *db_;
  sqlite3_stmt *stmt_ = nullptr;
  int code_ = SQLITE_OK;
};

// Less room than this on the history's device, after a write failed there, means the device is full.
constexpr std::uintmax_t kRoomForAWrite = 1 << 20;

// Works for extended codes as well: SQLITE_CORRUPT_VTAB is 267, and its low byte is 11,
// SQLITE_CORRUPT.
bool isDamaged(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// A full disk reaches SQLite as a write that fails with ENOSPC: "database or disk is full" from most
// writes, "disk I/O error" from others (growing the log's index, a sync), which SQLite does not always
// tell apart from a failing disk; the room left on the device does.
bool isDiskFull(sqlite3 *db, int code, const std::filesystem::path &file) {
  const int primary = code & 0xff;
  if (primary == SQLITE_FULL)
    return true;
  if (primary != SQLITE_IOERR)
    return false;
  const int error = db != nullptr ? sqlite3_system_errno(db) : 0;
#ifdef EDQUOT
  if (error == EDQUOT)
    return true;
#endif
  if (error == ENOSPC)
    return true;
  // Only an I/O error without a telling errno gets here. With 300 KiB left it counts as a full
  // disk, with 5 MiB it does not; when the room cannot be read, the error stays an I/O error.
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(file.parent_path(), ec);
  return !ec && space.available < kRoomForAWrite;
}

// Runs at each opening, so its statements must do nothing when the table and index exist.
// AUTOINCREMENT never hands out an id twice, so a higher id is a later run; trimming and listing
// order by that.
const char *const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS runs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  time_ms INTEGER NOT NULL,
  service TEXT NOT NULL,
  endpoint TEXT NOT NULL,
  request TEXT NOT NULL,
  reply BLOB,
  http_status INTEGER,
  code TEXT,
  elapsed REAL NOT NULL,
  dns REAL,
  connect REAL,
  tls REAL,
  first_byte REAL,
  reply_size INTEGER NOT NULL,
  records INTEGER,
  failure TEXT,
  stored_bytes INTEGER NOT NULL,
  failure_user TEXT,
  profile TEXT
);
CREATE INDEX IF NOT EXISTS runs_service ON runs(service);
)sql";

// Columns added to the table after its first form; a database made before gets them when it is opened.
// Programs that know nothing of them go on writing, as they name the columns they fill.
const char *const kAddedColumns[][2] = {{"failure_user", "ALTER TABLE runs ADD COLUMN failure_user TEXT"},
                                        {"profile", "ALTER TABLE runs ADD COLUMN profile TEXT"}};

bool hasColumn(sqlite3 *db, const char *column) {
  Statement query(db, "SELECT 1 FROM pragma_table_info('runs') WHERE name = ?");
  query.bind(1, std::string(column));
  return query.prepared() && query.step() == SQLITE_ROW;
}

std::string timeStamp() { return formatTime(std::time(nullptr), "%Y%m%d-%H%M%S", true); }

// What a file is found to be by a check on a connection of its own.
enum class Verdict { sound, damaged, unknown };

// SQLite's quick check over the whole file: damaged when it finds damage, or cannot read the file as a
// database at all; unknown when the file is busy, locked or cannot be read (the damage may have been a
// read under another program's write).
Verdict checkedFile(const std::filesystem::path &file, int busyTimeoutMs) {
  sqlite3 *db = nullptr;
  // Without SQLITE_OPEN_CREATE a file that has vanished gives an error, and so Verdict::unknown,
  // instead of a new empty database that would pass as sound.
  int rc = sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  bool findings = false;
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    Statement check(db, "PRAGMA quick_check");
    if (!check.prepared())
      rc = check.prepareCode();
    else
      while ((rc = check.step()) == SQLITE_ROW)
        findings = findings || check.text(0) != "ok";
  }
  // The statement has been finalised with its block above; sqlite3_close would refuse with
  // SQLITE_BUSY while one is still open. A handle may exist even after a failed open, so this runs
  // in either case.
  sqlite3_close(db);
  if (findings || isDamaged(rc))
    return Verdict::damaged;
  return rc == SQLITE_DONE ? Verdict::sound : Verdict::unknown;
}

} // namespace

HistoryStore::HistoryStore(std::filesystem::path file, HistoryLimits limits, int busyTimeoutMs)
    : file_(std::move(file)), limits_(limits), busyTimeoutMs_(busyTimeoutMs) {
  // When this throws, the destructor does not run, which is why open() closes the connection
  // itself.
  open();
}

HistoryStore::~HistoryStore() { close(); }

void HistoryStore::close() {
  // Does nothing for a null handle, so close() may be called repeatedly and before the first
  // opening.
  sqlite3_close(db_);
  db_ = nullptr;
  identity_.reset();
}

std::filesystem::path HistoryStore::defaultFile(const std::filesystem::path &userDataFolder) {
  return userDataFolder / "history.sqlite";
}

// Reads the error from the connection, so it must be called before another SQLite call replaces
// it. Without a connection the inner call throws, and the last line is not reached.
void HistoryStore::fail(const std::string &what) {
  if (!db_)
    fail(what, SQLITE_CANTOPEN, "cannot open");
  fail(what, sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
}

// For a code and message saved earlier, even when the connection is closed by now. A full disk is
// tested first, because SQLite may report it as a plain I/O error.
void HistoryStore::fail(const std::string &what, int code, const std::string &message) {
  if (isDiskFull(db_, code, file_))
    throw HistoryError(what + ": the disk is full (no space left on the device that holds " + utf8FromPath(file_) +
                           "); free some space on it, and the runs are recorded again",
                       HistoryError::Reason::DiskFull);
  throw HistoryError(what + ": " + message + " (" + utf8FromPath(file_) + ")",
                     historyReasonOf(code, db_ != nullptr ? sqlite3_system_errno(db_) : 0));
}

void HistoryStore::exec(const char *sql, const char *what) {
  char *message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // The message is copied and freed before fail() throws. SQLite may leave it null, as when
    // memory runs out; the general text of the code then stands in.
    const std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    fail(what, rc, text);
  }
}

void HistoryStore::open() {
  createPrivateFolders(file_.parent_path());
  constexpr int kAttempts = 3;
  try {
    openAttempts(kAttempts);
  } catch (...) {
    close(); // no connection is left behind, holding the file
    throw;
  }
}

// A damage that the check does not confirm was passing, and so is a file replaced while it was opened:
// both are opened again.
void HistoryStore::openAttempts(int attempts) {
  // Each round returns, throws or tries again, and the last one cannot try again. With three
  // attempts, damage confirmed in the first leaves two for the new file.
  for (int attempt = 1;; ++attempt) {
    close();
    // SQLite makes the log and its index with the database's own mode.
    makePrivateFile(file_);
    for (const char *companion : {"-wal", "-shm"}) {
      std::filesystem::path existing = file_;
      existing += companion;
      restrictExistingFile(existing);
    }
    // Taken before the open and compared after prepare(): if the path names the same file both
    // times, the connection is taken to be on it. Where identities are unknown, both are empty and
    // count as equal.
    const std::optional<FileIdentity> opened = fileIdentity(file_);
    if (sqlite3_open_v2(file_.string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      fail("cannot open the history");
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
    const auto [rc, message] = prepare();
    if (rc == SQLITE_OK) {
      if (fileIdentity(file_) == opened || attempt == attempts) {
        identity_ = opened;
        return;
      }
      continue;
    }
    if (!isDamaged(rc) || attempt == attempts)
      fail("cannot prepare the history", rc, message);
    // The check uses its own connection, and setAside() renames the file, so this one must be gone
    // first. The code and message of prepare() are copies and outlive it.
    close();
    switch (checkedFile(file_, busyTimeoutMs_)) {
    case Verdict::damaged:
      setAside();
      break;
    case Verdict::unknown:
      // Throws, so control does not run on into the next case. With no connection the errno counts
      // as 0, and the reason comes from rc alone: Damaged.
      fail("cannot prepare the history", rc, message);
    case Verdict::sound:
      break;
    }
  }
}

// Returns the error instead of throwing, so that openAttempts() can tell damage from other
// failures. SQLite does not read the file while opening it, so a file that is no database first
// shows here.
std::pair<int, std::string> HistoryStore::prepare() {
  int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;", nullptr,
                        nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK)
    return {rc, sqlite3_errmsg(db_)};
  return addMissingColumns();
}

// Not a database, or a damaged one: kept beside for inspection, and a new one is started.
void HistoryStore::setAside() {
  std::filesystem::path target = file_;
  target += ".damaged-" + timeStamp();
  std::error_code ec;
  // A second file set aside within the same second gets "-2" after the time, the next "-3". An
  // error from exists() ends the search, and the rename then decides.
  for (int n = 2; std::filesystem::exists(target, ec); ++n) {
    target = file_;
    target += ".damaged-" + timeStamp() + "-" + std::to_string(n);
  }
  std::filesystem::rename(file_, target, ec);
  if (ec)
    throw HistoryError("cannot set the damaged history aside: " + ec.message() + " (" + file_.string() + ")");
  // SQLite finds a log by the database's name, so it must move along: it may hold pages the
  // set-aside file lacks, and it must not lie beside the new database. A failure here is ignored,
  // as the database itself has moved.
  for (const char *companion : {"-wal", "-shm"}) {
    std::filesystem::path from = file_, to = target;
    from += companion;
    to += companion;
    std::error_code ignored;
    if (std::filesystem::exists(from, ignored))
      std::filesystem::rename(from, to, ignored);
  }
  setAside_ = target;
}

void HistoryStore::followFile() {
  if (onItsFile())
    return;
  // Must come before close(), which clears identity_. If open() throws, left_ survives, and the
  // next call, finding no identity_, keeps it and can still look for the old file.
  if (identity_)
    left_ = identity_;
  close();
  open();
  if (left_)
    if (std::optional<std::filesystem::path> aside = setAsideAs(file_, *left_))
      setAsideElsewhere_ = std::move(aside);
  left_.reset();
}

std::pair<int, std::string> HistoryStore::addMissingColumns() {
  for (const auto &[column, sql] : kAddedColumns) {
    if (hasColumn(db_, column))
      continue;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
      continue;
    // Saved before hasColumn() runs its own statement, which would replace the connection's error.
    const std::string message = sqlite3_errmsg(db_);
    // Another program may have added it in the meantime.
    if (!hasColumn(db_, column))
      return {rc, message};
  }
  return {SQLITE_OK, {}};
}

std::int64_t HistoryStore::record(const RunRecord &run) {
  // A reply is never kept beyond the limit that load() reads with.
  const std::string_view reply = run.replyBytes();
  // A reply over the limit is stored as an empty blob, while reply_size still takes the size given
  // in the run.
  const bool keepReply = !reply.empty() && reply.size() <= limits_.maxReplyBytes;
  const std::string compressed = keepReply ? compressReply(reply) : std::string();
  // The run's share of maxBytes: the compressed reply plus the texts, without the numbers. A
  // compressed reply of 300 bytes, a request of 200, an endpoint of 40 and a service of 10 make
  // 550.
  const std::int64_t stored = static_cast<std::int64_t>(compressed.size() + run.request.size() + run.endpoint.size() +
                                                        run.service.size() + (run.failure ? run.failure->size() : 0) +
                                                        (run.failureUserText ? run.failureUserText->size() : 0) +
                                                        (run.profile ? run.profile->size() : 0));
  followFile();
  // IMMEDIATE takes the write lock now, so waiting for another program happens here and not
  // between the statements. It stands before the try because a failed BEGIN leaves nothing to roll
  // back.
  exec("BEGIN IMMEDIATE", "cannot write the history");
  try {
    Statement insert(db_, "INSERT INTO runs(time_ms, service, endpoint, request, reply, http_status, code, elapsed, "
                          "dns, connect, tls, first_byte, reply_size, records, failure, stored_bytes, failure_user, "
                          "profile) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!insert.prepared())
      fail("cannot write the history");
    insert.bind(1, run.timeMs);
    insert.bind(2, run.service);
    insert.bind(3, run.endpoint);
    insert.bind(4, run.request);
    insert.bindBlob(5, compressed);
    insert.bind(6, run.httpStatus);
    insert.bind(7, run.code);
    insert.bind(8, run.elapsedSeconds);
    insert.bind(9, run.dnsSeconds);
    insert.bind(10, run.connectSeconds);
    insert.bind(11, run.tlsSeconds);
    insert.bind(12, run.firstByteSeconds);
    insert.bind(13, run.replySize);
    insert.bind(14, run.records);
    insert.bind(15, run.failure);
    insert.bind(16, stored);
    insert.bind(17, run.failureUserText);
    insert.bind(18, run.profile);
    if (insert.step() != SQLITE_DONE)
      fail("cannot write the history");
    const std::int64_t id = sqlite3_last_insert_rowid(db_);

    // The oldest go first: beyond the number of runs, then beyond the stored size.
    Statement byCount(db_, "DELETE FROM runs WHERE id NOT IN (SELECT id FROM runs ORDER BY id DESC LIMIT ?)");
    byCount.bind(1, static_cast<std::int64_t>(limits_.maxRuns));
    if (byCount.step() != SQLITE_DONE)
      fail("cannot trim the history");
    // Adds sizes from the newest run down. With a limit of 80 and sizes 40, 50 and 30 for runs 3,
    // 2 and 1, the totals are 40, 90 and 120; run 2 is the newest above 80, so runs 2 and 1 go.
    // When no total is above the limit, the subquery is NULL and nothing is deleted.
    Statement bySize(db_, "DELETE FROM runs WHERE id <= (SELECT id FROM (SELECT id, SUM(stored_bytes) OVER "
                          "(ORDER BY id DESC) AS total FROM runs) WHERE total > ? ORDER BY id DESC LIMIT 1)");
    bySize.bind(1, limits_.maxBytes);
    if (bySize.step() != SQLITE_DONE)
      fail("cannot trim the history");
    exec("COMMIT", "cannot write the history");
    return id;
  } catch (...) {
    // The result is ignored, since SQLite has already rolled back by itself after some errors. The
    // exception carries its own text, so this call cannot change what is reported.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::vector<RunSummary> HistoryStore::list(const std::string &serviceFilter, int limit) {
  followFile();
  // instr() compares case-sensitively and knows no wildcards; an empty filter is found in every
  // name. The reply and request are not read, which keeps a long list cheap.
  Statement query(db_, "SELECT id, time_ms, service, code, http_status, elapsed, reply_size, records, "
                       "failure IS NOT NULL, profile FROM runs WHERE instr(service, ?) > 0 ORDER BY id DESC LIMIT ?");
  if (!query.prepared())
    fail("cannot read the history");
  query.bind(1, serviceFilter);
  // SQLite takes a negative LIMIT as no limit.
  query.bind(2, static_cast<std::int64_t>(limit > 0 ? limit : -1));
  std::vector<RunSummary> runs;
  int rc;
  while ((rc = query.step()) == SQLITE_ROW) {
    RunSummary s;
    s.id = query.integer(0);
    s.timeMs = query.integer(1);
    s.service = query.text(2);
    s.code = query.optText(3);
    if (auto status = query.optInteger(4))
      s.httpStatus = static_cast<long>(*status);
    s.elapsedSeconds = query.real(5);
    s.replySize = query.integer(6);
    s.records = query.optInteger(7);
    s.failed = query.integer(8) != 0;
    s.profile = query.optText(9);
    runs.push_back(std::move(s));
  }
  // An error midway throws, so a partial list is never returned.
  if (rc != SQLITE_DONE)
    fail("cannot read the history");
  return runs;
}

std::optional<RunRecord> HistoryStore::load(std::int64_t id) {
  followFile();
  Statement query(db_, "SELECT id, time_ms, service, endpoint, request, reply, http_status, code, elapsed, dns, "
                       "connect, tls, first_byte, reply_size, records, failure, failure_user, profile FROM runs "
                       "WHERE id = ?");
  if (!query.prepared())
    fail("cannot read the history");
  query.bind(1, id);
  const int rc = query.step();
  // No such id, perhaps because the run was trimmed, is not an error; another result than a row
  // is.
  if (rc == SQLITE_DONE)
    return std::nullopt;
  if (rc != SQLITE_ROW)
    fail("cannot read the history");
  RunRecord run;
  run.id = query.integer(0);
  run.timeMs = query.integer(1);
  run.service = query.text(2);
  run.endpoint = query.text(3);
  run.request = query.text(4);
  const std::string compressed = query.text(5);
  // The decompression error is replaced by one that names the run.
  try {
    run.reply = compressed.empty() ? std::string() : decompressReply(compressed, limits_.maxReplyBytes);
  } catch (const HistoryError &) {
    throw HistoryError("the stored reply of run " + std::to_string(run.id) + " is damaged",
                       HistoryError::Reason::Damaged);
  }
  if (auto status = query.optInteger(6))
    run.httpStatus = static_cast<long>(*status);
  run.code = query.optText(7);
  run.elapsedSeconds = query.real(8);
  run.dnsSeconds = query.optReal(9);
  run.connectSeconds = query.optReal(10);
  run.tlsSeconds = query.optReal(11);
  run.firstByteSeconds = query.optReal(12);
  run.replySize = query.integer(13);
  run.records = query.optInteger(14);
  run.failure = query.optText(15);
  run.failureUserText = query.optText(16);
  run.profile = query.optText(17);
  return run;
}

void HistoryStore::clear() {
  followFile();
  // A single statement is its own transaction. Ids go on from the last one given, so an old id
  // does not come to mean a new run.
  exec("DELETE FROM runs", "cannot clear the history");
}

std::int64_t HistoryStore::storedBytes() {
  followFile();
  // SUM over no rows is NULL; COALESCE makes it 0. The query gives exactly one row, so anything
  // else is a failure.
  Statement query(db_, "SELECT COALESCE(SUM(stored_bytes), 0) FROM runs");
  if (!query.prepared() || query.step() != SQLITE_ROW)
    fail("cannot read the history");
  return query.integer(0);
}
