// The common causes of a history failure, and their Turkish words.
#include "history/historyerror.h"

#include <sqlite3.h>

#include <cerrno>

HistoryError::Reason historyReasonOf(int sqliteCode, int systemErrno) {
  using Reason = HistoryError::Reason;
  // The errno goes first because it is more precise: SQLITE_CANTOPEN with EACCES gives Denied,
  // while the code alone would end as Other.
  if (systemErrno == EACCES || systemErrno == EPERM || systemErrno == EROFS)
    return Reason::Denied;
  if (systemErrno == ENOSPC)
    return Reason::DiskFull;
#ifdef EDQUOT
  if (systemErrno == EDQUOT)
    return Reason::DiskFull;
#endif
  // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xff is 5, SQLITE_BUSY.
  switch (sqliteCode & 0xff) {
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    return Reason::Busy;
  case SQLITE_FULL:
    return Reason::DiskFull;
  case SQLITE_PERM:
  case SQLITE_READONLY:
  case SQLITE_AUTH:
    return Reason::Denied;
  case SQLITE_CORRUPT:
  case SQLITE_NOTADB:
    return Reason::Damaged;
  default:
    return Reason::Other;
  }
}

std::string historyReasonUserText(HistoryError::Reason reason) {
  switch (reason) {
  case HistoryError::Reason::Other:
    return {};
  case HistoryError::Reason::Busy:
    return "veritabanı başka bir program tarafından kilitli; biraz sonra yeniden deneyin";
  case HistoryError::Reason::DiskFull:
    return "disk dolu; yer açılınca çalıştırmalar yeniden kaydedilir";
  case HistoryError::Reason::Denied:
    return "dosyaya erişim izni yok";
  case HistoryError::Reason::Damaged:
    return "geçmiş dosyası bozuk";
  }
  // Reached only with a value outside the enum. As the switch has no default, a compiler can warn
  // about a reason added without a text.
  return {};
}
