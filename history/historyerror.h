#pragma once

#include <stdexcept>
#include <string>

// A failure of the run history: the database cannot be opened, read or written, or a stored reply is
// damaged. what() is the line to show (English, for the command line and the log); reason() says the
// common causes apart for the window's Turkish.
class HistoryError : public std::runtime_error {
public:
  enum class Reason { Other, Busy, DiskFull, Denied, Damaged };
  explicit HistoryError(const std::string &what, Reason reason = Reason::Other)
      : std::runtime_error(what), reason_(reason) {}
  Reason reason() const { return reason_; }

private:
  Reason reason_;
};

// The reason of an SQLite result code (extended or primary) and the system's errno behind it.
HistoryError::Reason historyReasonOf(int sqliteCode, int systemErrno);
// The reason in Turkish ("veritabanı başka bir program tarafından kilitli"); empty for Other.
std::string historyReasonUserText(HistoryError::Reason reason);
