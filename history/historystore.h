#pragma once

#include "history/fileidentity.h"
#include "history/historyerror.h"
#include "wsclient/transport.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
class WsValue;

// One run as the history keeps it: no session id, no password and no user information of an address
// (see makeRunRecord).
struct RunRecord {
  std::int64_t id = 0;     // given by the store
  std::int64_t timeMs = 0; // wall clock, milliseconds since 1970 (UTC)
  std::string service;     // template file name
  std::string endpoint;    // without user name and password
  std::string request;     // JSON body, session ids and passwords masked
  // Reply bytes as received (after gzip decoding), session ids masked; empty when there was none, or
  // when it was larger than the history keeps (replySize tells).
  std::string reply;
  // In place of `reply` when a run is recorded: the caller's own bytes, shared rather than copied when
  // they needed no masking (a reply of tens of MB).
  std::shared_ptr<const std::string> sharedReply;
  std::string_view replyBytes() const { return sharedReply ? std::string_view(*sharedReply) : std::string_view(reply); }
  std::optional<long> httpStatus;  // none when no reply came
  std::optional<std::string> code; // the reply's "code" member, when it has one
  double elapsedSeconds = 0;
  // Phase timings of the exchange, where the transport measured them.
  std::optional<double> dnsSeconds, connectSeconds, tlsSeconds, firstByteSeconds;
  std::int64_t replySize = 0;          // bytes of the reply
  std::optional<std::int64_t> records; // results of a listing reply
  std::optional<std::string> failure;  // description when the run failed, in English (traces, orvws)
  // The Turkish line the window showed for that failure; none in runs recorded before it was kept.
  std::optional<std::string> failureUserText;
  // The server profile the run was made with; none without one, and in runs recorded before it was kept.
  std::optional<std::string> profile;
};

// The facts of a finished run, before they are turned into a record (off the GUI thread: masking,
// reading the reply's code and record count).
struct RunFacts {
  std::string service;
  std::string endpoint;
  std::string requestBody;
  std::string sessionId; // masked out of the request, the reply and the failure, never stored
  std::optional<long> httpStatus;
  std::string replyBytes;
  double elapsedSeconds = 0;
  std::optional<std::string> failure;
  // Phase timings, where the transport measured them.
  std::optional<double> dnsSeconds{}, connectSeconds{}, tlsSeconds{}, firstByteSeconds{};
  std::optional<std::string> failureUserText{}; // the Turkish line for the failure (userTextOf)
  std::string profile{};                        // the server profile; empty without one
  // The reply as the caller already holds it, in place of replyBytes: its bytes are not copied on the
  // way to the writer, and its tree is not read a second time for the code and the record count.
  std::shared_ptr<const std::string> sharedReplyBytes{};
  std::shared_ptr<const WsValue> replyTree{};
};
// The record of a run, with its secrets masked: the session id of the run, and the one that the reply
// to a login body gives, in the request, the reply and the failure (by their decoded value inside JSON
// strings); the values of the request's password members; the user information of the endpoint.
RunRecord makeRunRecord(const RunFacts &facts);
// The same, taking the reply's bytes over instead of copying them.
RunRecord makeRunRecord(RunFacts &&facts);

// A line of the history list (no request, no reply).
struct RunSummary {
  std::int64_t id = 0;
  std::int64_t timeMs = 0;
  std::string service;
  std::optional<std::string> code;
  std::optional<long> httpStatus;
  double elapsedSeconds = 0;
  std::int64_t replySize = 0;
  std::optional<std::int64_t> records;
  bool failed = false;
  std::optional<std::string> profile;
};

struct HistoryLimits {
  int maxRuns = 1000;
  std::int64_t maxBytes = 500LL * 1024 * 1024; // stored (compressed) bytes
  // The largest reply kept: the transport's own default limit, so that every reply of a run under the
  // default settings is kept whole. A reply beyond it (a raised "cevapsiniri") is recorded without
  // its text, and a stored reply that would unpack beyond it is damaged.
  std::size_t maxReplyBytes = defaultMaxReplyBytes;
};

// The run history: an SQLite database in WAL mode, so that the window and a command-line run can
// write at the same time; replies compressed with zstd. Not thread-safe: one store per thread.
class HistoryStore {
public:
  // Opens or creates the database. A file that is not a database, or a damaged one, is renamed to
  // "<name>.damaged-<time>" and a new one started (setAsideFile() tells where); only once a check on a
  // connection of its own confirms the damage, and never for a busy, locked, full or failing file.
  // Throws HistoryError when the database cannot be opened or created (unwritable folder, locked
  // beyond busyTimeoutMs).
  // Folders are created for their owner only, and the database and its companion files are readable
  // by their owner only (0700, 0600).
  explicit HistoryStore(std::filesystem::path file, HistoryLimits limits = {}, int busyTimeoutMs = 5000);
  ~HistoryStore();
  HistoryStore(const HistoryStore &) = delete;
  HistoryStore &operator=(const HistoryStore &) = delete;

  // Each of these first makes sure the store is on the file at its path: when another store (in this
  // process or another) set the file aside, the new file is opened (takeSetAsideElsewhere() tells).

  // Stores the run and drops the oldest beyond the limits; returns its id. Throws HistoryError.
  std::int64_t record(const RunRecord &run);
  // Newest first; serviceFilter keeps runs whose service contains it; limit 0 means all.
  std::vector<RunSummary> list(const std::string &serviceFilter = {}, int limit = 0);
  // The whole run with its reply decompressed; none when there is no such id. A stored reply that does
  // not unpack, or unpacks beyond maxReplyBytes, throws HistoryError ("the stored reply of run N is
  // damaged").
  std::optional<RunRecord> load(std::int64_t id);
  void clear();
  std::int64_t storedBytes();

  const std::filesystem::path &file() const { return file_; }
  const std::optional<std::filesystem::path> &setAsideFile() const { return setAside_; }
  // Where another store set this store's file aside as damaged, once, after this store went on with the
  // new file; none otherwise (also when the file was removed, or renamed by other means).
  std::optional<std::filesystem::path> takeSetAsideElsewhere() { return std::exchange(setAsideElsewhere_, {}); }
  // Whether the file at the path is still the one this store has open: a look that costs no reading,
  // for a page that shows the runs (when it is not, the next operation opens the new file).
  bool onItsFile() const { return db_ != nullptr && fileIdentity(file_) == identity_; }

  // $XDG_DATA_HOME/OrvWSTester/history.sqlite and its platform equivalents, given the data folder.
  static std::filesystem::path defaultFile(const std::filesystem::path &userDataFolder);

private:
  void open();
  void openAttempts(int attempts);
  // The pragmas and the schema; the failure's code and message, SQLITE_OK when none.
  std::pair<int, std::string> prepare();
  std::pair<int, std::string> addMissingColumns();
  void setAside();
  void close();
  // Reopens when the file at the path is no longer the one opened.
  void followFile();
  void exec(const char *sql, const char *what);
  [[noreturn]] void fail(const std::string &what);
  [[noreturn]] void fail(const std::string &what, int code, const std::string &message);

  std::filesystem::path file_;
  HistoryLimits limits_;
  int busyTimeoutMs_;
  sqlite3 *db_ = nullptr;
  std::optional<std::filesystem::path> setAside_;
  std::optional<std::filesystem::path> setAsideElsewhere_;
  std::optional<FileIdentity> identity_; // of the file opened
  std::optional<FileIdentity> left_;     // of the file followed away from, until the new one is open
};
