// Reaching the server through the HTTP transport: bad addresses, a refused connection, a name that
// does not resolve, a server that goes quiet, and the user's cancel.
#include "common/failure.h"
#include "tests/support/core/rawserver.h"
#include "tests/transport/transportchecks.h"
#include "wsclient/transport.h"

#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace {

// Binds a socket to port 0 on the loopback address, so the kernel picks a free port, then closes
// it without ever calling listen(). Nothing accepts on the returned port, so a connection to it is
// refused, unless another process takes the port in the meantime.
quint16 closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  // getsockname() reads this as the size of the buffer and writes the real length back, so it must
  // be set before the call. That call is also what puts the port picked by the kernel into
  // address.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

} // namespace

// Each failure has two texts: the technical one that failureOf() returns, and the Turkish one for
// the user, read from lastUserText after the call. The cancel test calls the transport directly
// instead, because there the type of the exception matters.
class TransportConnectionTest : public QObject {
  Q_OBJECT

private slots:
  void badAddresses_data() {
    QTest::addColumn<std::string>("address");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("turkish");
    QTest::newRow("empty") << std::string() << "scheme"
                           << "http:// ya da https:// ile başlamıyor";
    // The Turkish text must quote an address that has no scheme; the row above has nothing to
    // quote, so its text goes without.
    QTest::newRow("no scheme") << std::string("127.0.0.1:8420/sis/json") << "scheme"
                               << "\"127.0.0.1:8420/sis/json\" adresi http:// ya da https:// ile başlamıyor";
    QTest::newRow("unknown scheme") << std::string("ftp://127.0.0.1/sis/json") << "unknown scheme"
                                    << "başındaki \"ftp\" desteklenmiyor";
    QTest::newRow("no host") << std::string("http:///sis/json") << "no host"
                             << "sunucu adı yok";
    QTest::newRow("one slash") << std::string("http:/sis/json") << "no host"
                               << "sunucu adı yok";
    QTest::newRow("only a port") << std::string("http://:8420/sis/json") << "no host"
                                 << "sunucu adı yok";
    // The port is far above 65535. The expected technical text is empty here and in the next row;
    // contains() accepts an empty string in any text, so these rows pin just the Turkish hint.
    QTest::newRow("unparsable") << std::string("http://127.0.0.1:99999999/") << ""
                                << "Adresi kontrol edin";
    QTest::newRow("space in host") << std::string("http://a b/") << ""
                                   << "Adresi kontrol edin";
  }

  void badAddresses() {
    QFETCH(std::string, address);
    QFETCH(QString, expected);
    QFETCH(QString, turkish);
    const QString text = failureOf(address);
    CHECK_FAILURE(text);
    QVERIFY2(text.contains(expected), qPrintable(text));
    QVERIFY2(lastUserText.contains(turkish), qPrintable(lastUserText));
  }

  void refusedConnection() {
    // The port is looked up right before the call, which keeps the time short in which something
    // else could start listening on it.
    const std::string address = "http://127.0.0.1:" + std::to_string(closedPort()) + "/sis/json";
    const QString text = failureOf(address);
    CHECK_FAILURE(text);
    QVERIFY2(text.contains("refused"), qPrintable(text));
    QCOMPARE(lastUserText, "\"" + QString::fromStdString(address) +
                               "\" adresine bağlanılamadı; sunucunun çalıştığını, adresin ve port numarasının doğru "
                               "olduğunu kontrol edin.");
  }

  void unresolvableName() {
    // A label of more than 63 characters cannot go into a DNS query, so the lookup fails on this machine
    // without asking any name server.
    const QString text = failureOf("http://" + std::string(70, 'x') + ".invalid/sis/json");
    CHECK_FAILURE(text);
    QVERIFY2(text.contains("cannot be resolved"), qPrintable(text));
    QVERIFY2(lastUserText.startsWith("Sunucu adı \"xxx"), qPrintable(lastUserText));
  }

  void idleServerRunsIntoTheLimit_data() {
    QTest::addColumn<std::string>("sentBeforeStalling");
    QTest::newRow("nothing at all") << std::string();
    // Content-Length announces 50 bytes but 7 arrive, so the client has to wait for 43 more that
    // never come.
    QTest::newRow("headers and part of the body")
        << std::string("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"code\"");
  }

  void idleServerRunsIntoTheLimit() {
    QFETCH(std::string, sentBeforeStalling);
    // The handler captures sentBeforeStalling by reference; being declared earlier, the string
    // outlives the server. The true makes the server go quiet after these bytes instead of ending
    // the reply.
    RawServer server([&](const RawRequest &) { return RawReply{sentBeforeStalling, true}; });
    TransportOptions options;
    // 1000 ms must appear in the message as "1 s".
    options.idleTimeoutMs = 1000;
    const QString text = failureOf(server.url("/scf/json"), options);
    CHECK_FAILURE(text);
    QVERIFY2(text.contains("sent nothing for 1 s"), qPrintable(text));
  }

  // A set cancel flag ends the exchange promptly with WsCancelled, whatever the server is doing. The
  // server's thread sets the flag once it has sent what it sends before going quiet.
  void cancelStopsTheExchange_data() {
    QTest::addColumn<std::string>("sentBeforeStalling");
    QTest::addColumn<bool>("setBeforeTheCall");
    // With the flag already set, the transport must give up before it sends anything: the last
    // check expects 0 requests for this row and 1 for the others.
    QTest::newRow("before the call") << std::string() << true;
    QTest::newRow("while waiting for the reply") << std::string() << false;
    QTest::newRow("in the middle of the body")
        << std::string("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"code\"") << false;
  }

  void cancelStopsTheExchange() {
    QFETCH(std::string, sentBeforeStalling);
    QFETCH(bool, setBeforeTheCall);
    // Atomic because the server's thread writes these two while the test's thread is inside the
    // call. They stand before the server, so they outlive it.
    std::atomic<bool> cancel{setBeforeTheCall};
    // Stays 0 in the row that sets the flag beforehand; the wait is then measured from the start
    // of the clock.
    std::atomic<qint64> cancelledAt{0};
    QElapsedTimer clock;
    clock.start();
    RawServer server([&](const RawRequest &) {
      return RawReply{sentBeforeStalling, true, [&] {
                        // The time is stored before the flag is set. Once the transport has seen
                        // the flag, cancelledAt already holds its value, and the subtraction below
                        // cannot use a stale 0.
                        cancelledAt = clock.elapsed();
                        cancel = true;
                      }};
    });
    TransportOptions options;
    options.cancel = &cancel;
    // Returning normally and ending with an ordinary WsFailure both fail the test; just
    // WsCancelled is right.
    try {
      postRequestGetReply(server.url("/scf/json"), secretBody, options);
      QFAIL("the exchange was not cancelled");
    } catch (const WsCancelled &e) {
      QCOMPARE(QString::fromStdString(e.userText()), QStringLiteral("İşlem kullanıcı tarafından iptal edildi."));
    } catch (const WsFailure &e) {
      QFAIL(e.what());
    }
    const qint64 waited = clock.elapsed() - cancelledAt;
    QVERIFY2(waited < 2000, qPrintable(QString::number(waited)));
    QCOMPARE(server.requests().size(), size_t(setBeforeTheCall ? 0 : 1));
  }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TransportConnectionTest)
#include "test_transport_connection.moc"
