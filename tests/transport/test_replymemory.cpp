// A reply that expands without end stops at the default limit without holding more than it: the peak
// resident size of this process stays under the limit plus 64 MiB. A program of its own, so that no
// other test's peak counts.
#include "common/failure.h"
#include "tests/support/core/endlessgzip.h"
#include "tests/support/core/rawserver.h"
#include "wsclient/transport.h"

#include <QFile>
#include <QTest>

namespace {

// Peak resident size of this process (VmHWM), in bytes.
qint64 peakResidentBytes() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  return -1;
}

// A gzip body of zero bytes without end: 256 further blocks of 1 MiB each, sent again and again.
RawReply endlessGzipReply() {
  const EndlessGzip gz = endlessGzip();
  std::string many;
  for (int i = 0; i < 256; ++i)
    many += gz.block;
  RawReply reply{"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n" + gz.head};
  reply.more = [many] { return many; };
  return reply;
}

} // namespace

class ReplyMemoryTest : public QObject {
  Q_OBJECT

private slots:
  void gzipBombStopsAtTheDefaultLimit() {
    RawServer server([](const RawRequest &) { return endlessGzipReply(); });
    // The peak so far (the test's own start) is put back to the present size.
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
      clear.write("5");
    clear.close();
    const qint64 before = peakResidentBytes();
    QVERIFY(before > 0);
    QString failure;
    try {
      postRequestGetResult(server.url(), "{}");
    } catch (const WsFailure &e) {
      failure = QString::fromUtf8(e.what());
    }
    QVERIFY2(failure.contains("larger than 512 MiB"), qPrintable(failure));
    const qint64 peak = peakResidentBytes();
    qInfo("peak resident size %.1f MiB (%.1f MiB before the exchange)", peak / 1048576.0, before / 1048576.0);
    QVERIFY2(peak < static_cast<qint64>(defaultMaxReplyBytes) + (qint64(64) << 20), qPrintable(QString::number(peak)));
  }
};

QTEST_GUILESS_MAIN(ReplyMemoryTest)
#include "test_replymemory.moc"
