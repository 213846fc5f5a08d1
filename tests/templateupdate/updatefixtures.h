#pragma once

#include "tests/support/core/testfolders.h" // writeFile

#include <QByteArray>
#include <QMap>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// One entry of a test archive.
struct ZipEntry {
  enum Kind { File, Folder, Link };
  QString name;
  QByteArray data; // file content, or the target of a link
  Kind kind = File;
};

// A zip archive holding the entries, built with libzip.
QByteArray makeZip(const std::vector<ZipEntry> &entries);

// Every file below folder: relative path -> content, folders as "<path>/" -> empty.
QMap<QString, QByteArray> snapshot(const QString &folder);

// A port on 127.0.0.1 that nothing listens on (it was bound and released again).
int refusedPort();

// An HTTP (or, with a certificate, HTTPS) server on 127.0.0.1, port chosen by the system, that answers
// every GET with one prepared reply.
class ArchiveServer {
public:
  explicit ArchiveServer(bool tls = false);
  ~ArchiveServer();

  // The reply; a body shorter than announcedLength is cut off (the connection closes early).
  void reply(int status, const QByteArray &body, const QByteArray &contentType = "application/zip",
             qint64 announcedLength = -1, const QByteArray &location = QByteArray());
  QString url(const QString &path = QStringLiteral("/json.zip")) const;
  int hits() const { return requestCount; }

private:
  struct Reply {
    int status = 404;
    QByteArray body;
    QByteArray contentType;
    qint64 announcedLength = -1;
    QByteArray location;
  };
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  bool tls = false;
  mutable std::mutex mutex;
  Reply current;
  std::atomic<int> requestCount{0};
};
