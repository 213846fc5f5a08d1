/*
 * Builds what the template update tests run against: zip archives held in memory, pictures of a
 * folder to compare, a port that refuses connections, and a local web server. The server listens
 * on its own thread while the test thread sets the next answer through reply(); a mutex guards
 * that answer and the request count is atomic. The constructor returns only once the server is
 * running, so url() can be used at once.
 */
#include "tests/templateupdate/updatefixtures.h"

#include <httplib.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

// libzip writes to a path here, so the archive goes through a file in a temporary folder and is
// read back before that folder is removed on return.
QByteArray makeZip(const std::vector<ZipEntry> &entries) {
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("archive.zip")));
  int error = 0;
  zip_t *archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr)
    qFatal("zip_open failed: %d", error);
  std::vector<QByteArray> names; // kept alive until zip_close, which reads the buffers
  for (const ZipEntry &entry : entries) {
    names.push_back(entry.name.toUtf8());
    if (entry.kind == ZipEntry::Folder) {
      if (zip_dir_add(archive, names.back().constData(), ZIP_FL_ENC_UTF_8) < 0)
        qFatal("zip_dir_add failed: %s", zip_strerror(archive));
      continue;
    }
    // The last argument 0 tells libzip not to free the buffer. It isn't copied either, so
    // entry.data has to stay unchanged until zip_close.
    zip_source_t *source = zip_source_buffer(archive, entry.data.constData(), entry.data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, names.back().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0)
      qFatal("zip_file_add failed: %s", zip_strerror(archive));
    // A link is a file entry whose Unix mode, kept in the upper 16 bits of the attributes, says
    // symbolic link; its data is the target path.
    if (entry.kind == ZipEntry::Link)
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(0120777) << 16);
  }
  if (zip_close(archive) != 0)
    qFatal("zip_close failed: %s", zip_strerror(archive));
  QFile file(QString::fromLocal8Bit(path));
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

QMap<QString, QByteArray> snapshot(const QString &folder) {
  QMap<QString, QByteArray> result;
  const QDir root(folder);
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    const QString relative = root.relativeFilePath(path);
    // isDir() follows links, so a link to a folder is kept out of this branch; it is recorded as
    // "<unreadable>", since a folder can't be opened as a file.
    if (info.isDir() && !info.isSymLink()) {
      result.insert(relative + QLatin1Char('/'), QByteArray());
    } else {
      QFile file(path);
      result.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
  }
  return result;
}

int refusedPort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0))
    qFatal("cannot bind a port on 127.0.0.1");
  const int port = server.serverPort();
  server.close();
  return port;
}

ArchiveServer::ArchiveServer(bool useTls) : tls(useTls) {
  if (tls) {
    const QByteArray dir = qgetenv("ORVWS_SOURCE_DIR") + "/tests/templateupdate/fixtures/";
    server = std::make_unique<httplib::SSLServer>((dir + "selfsigned.crt").constData(),
                                                  (dir + "selfsigned.key").constData());
  } else {
    server = std::make_unique<httplib::Server>();
  }
  server->Get(".*", [this](const httplib::Request &, httplib::Response &response) {
    ++requestCount;
    Reply r;
    {
      std::lock_guard lock(mutex);
      r = current;
    }
    response.status = r.status;
    if (!r.location.isEmpty())
      response.set_header("Location", r.location.toStdString());
    if (r.announcedLength < 0) {
      response.set_content(r.body.toStdString(), r.contentType.toStdString());
      return;
    }
    // The provider runs after this handler has returned and r is gone, so it shares ownership of
    // the body.
    const auto body = std::make_shared<std::string>(r.body.toStdString());
    response.set_content_provider(static_cast<size_t>(r.announcedLength), r.contentType.toStdString(),
                                  [body](size_t offset, size_t, httplib::DataSink &sink) {
                                    // With 400 bytes of body and 800 announced, the first call
                                    // sends 400 from offset 0; the second comes with offset 400
                                    // and ends here.
                                    if (offset >= body->size())
                                      return false; // closes the connection before the announced end
                                    sink.write(body->data() + offset, body->size() - offset);
                                    return true;
                                  });
  });
  port = server->bind_to_any_port("127.0.0.1");
  if (port <= 0)
    qFatal("cannot start the test server");
  thread = std::thread([this] { server->listen_after_bind(); });
  while (!server->is_running()) // stop() before the loop runs would leave the thread listening
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ArchiveServer::~ArchiveServer() {
  // stop() makes the listening call return; without the join the std::thread would be destroyed
  // while joinable, which terminates the program.
  server->stop();
  thread.join();
}

void ArchiveServer::reply(int status, const QByteArray &body, const QByteArray &contentType, qint64 announcedLength,
                          const QByteArray &location) {
  std::lock_guard lock(mutex);
  current = {status, body, contentType, announcedLength, location};
}

QString ArchiveServer::url(const QString &path) const {
  // The path goes in last, so a %20 in it isn't taken for a place marker.
  return QStringLiteral("%1://127.0.0.1:%2%3")
      .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
      .arg(port)
      .arg(path);
}
