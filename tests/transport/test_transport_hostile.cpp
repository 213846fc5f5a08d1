// The transport against servers that misbehave on purpose: dripping replies, endless header lines,
// malformed status lines and escape sequences.
#include "common/failure.h"
#include "tests/support/core/rawserver.h"
#include "wsclient/transport.h"

#include <QTest>

#include <limits>
#include <string>

// Calls the transport against a local RawServer that sends malformed, oversized or very slow
// replies, and checks both texts of the exception that results. hostileServers_data() supplies the
// bytes sent at once, the bytes dripped and the time limit; hostileServers() builds the server and
// the options from them. A row with drip bytes must end in WsDeadlinePassed, the others in a
// different WsFailure. limitNotReached() is the counterpart: a normal exchange with one redirect
// must succeed under limits up to the largest long long.
Q_DECLARE_METATYPE(std::string)

namespace {

// Numbers the header names so that no two are alike. headerLines(400, 1000) gives lines of 1013 to
// 1015 bytes, 405,890 in all: above 300 KiB (307,200) together, while no single line comes near
// 100 KiB.
std::string headerLines(int count, int length) {
  std::string lines;
  for (int i = 0; i < count; ++i)
    lines += "X-Satir-" + std::to_string(i) + ": " + std::string(static_cast<size_t>(length), 'h') + "\r\n";
  return lines;
}

// Common end of the technical text in the dripping rows. The duration stands before it and differs
// by row.
const char *const dripDescription =
    " (the whole-exchange limit); raise the limit with --timeout or the setting zamansiniri";

} // namespace

class TransportHostileTest : public QObject {
  Q_OBJECT

private slots:
  // Each row: what the server sends at once, then what it drips a byte a second, the whole-exchange
  // limit, and what both descriptions must say. A dripping server keeps the idle limit from firing;
  // only the whole-exchange limit stops it (the drips would take longer than the test waits for).
  void hostileServers_data() {
    // std::string can be a column type because of the Q_DECLARE_METATYPE at the top.
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::string>("drip");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("turkish");

    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    // The whole reply is dripped, so after 2 seconds not even the status line is complete.
    QTest::newRow("status line dripping")
        << std::string() << ok << 2000 << QString("did not finish its reply within 2 s") + dripDescription
        << "cevabını 2 saniye içinde bitirmedi";
    // The body is 16 bytes with its closing space, matching Content-Length, so it would be a valid
    // reply after about 16 seconds. 1500 ms is not a whole number of seconds, so the message gives
    // milliseconds where the row above has "2 s".
    QTest::newRow("body dripping") << std::string("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n")
                                   << std::string(R"({"code": "200"} )") << 1500
                                   << QString("did not finish its reply within 1500 ms") + dripDescription
                                   << "\"zamansiniri\" değeriyle";

    // Ends the headers and adds a complete two-byte body, so a row that appends it is wrong just
    // in the part placed before it.
    const std::string tail = "Content-Length: 2\r\nConnection: close\r\n\r\n{}";
    // The rows without drip bytes pass a limit of 0. It must not act as a deadline that has
    // already passed, since these rows have to fail for their own reason.
    QTest::newRow("header line of 10 MB") << "HTTP/1.1 200 OK\r\nX-Uzun: " + std::string(10 << 20, 'a') + "\r\n" + tail
                                          << std::string() << 0 << "sent a header line longer than 100 KiB"
                                          << "okunamayacak kadar uzun bir başlık (header) satırı";
    // The name alone is 204,800 bytes, twice the 100 KiB limit, so the limit has to cover the
    // header's name as well as its value.
    QTest::newRow("header name of 200 KB") << "HTTP/1.1 200 OK\r\nX-" + std::string(200 << 10, 'b') + ": v\r\n" + tail
                                           << std::string() << 0 << "sent a header line longer than 100 KiB"
                                           << "okunamayacak kadar uzun";
    QTest::newRow("headers of 400 KB in all") << "HTTP/1.1 200 OK\r\n" + headerLines(400, 1000) + tail << std::string()
                                              << 0 << "(or headers longer than 300 KiB in all)"
                                              << "okunamayacak kadar uzun";

    const QString badStatus = "sent an invalid status line (Unsupported response code in HTTP response)";
    QTest::newRow("letter in the status code")
        << "HTTP/1.1 2x0 OK\r\n" + tail << std::string() << 0 << badStatus << "durum satırı geçersiz";
    // Reading three digits and ignoring the rest would turn 2000 into a successful 200.
    QTest::newRow("status code of four digits")
        << "HTTP/1.1 2000 OK\r\n" + tail << std::string() << 0 << badStatus << "durum satırı geçersiz";
    QTest::newRow("status code of two digits")
        << "HTTP/1.1 20 OK\r\n" + tail << std::string() << 0 << badStatus << "durum satırı geçersiz";
    // A 100 reply is interim and the final status line follows it, so the second status line has
    // to be checked as strictly as the first.
    QTest::newRow("bad status code after 100 Continue") << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 2x0 OK\r\n" + tail
                                                        << std::string() << 0 << badStatus << "durum satırı geçersiz";
    // The expected text leaves its bracket open because the message goes on after these words.
    QTest::newRow("unknown HTTP version")
        << "HTTP/9.1 200 OK\r\n" + tail << std::string() << 0 << "sent an invalid status line (Unsupported HTTP version"
        << "HTTP sürümü bilinmiyor";
    // ESC ] 0 ; text BEL sets the window title in many terminals. The bytes must not reach the
    // message as they are.
    QTest::newRow("escape sequence in the status code")
        << "HTTP/1.1 2\x1b]0;owned\x07 OK\r\n" + tail << std::string() << 0 << badStatus << "durum satırı geçersiz";

    // The reason and the content type do appear in the message, so their control bytes must come
    // out as visible characters: the byte 0x1b becomes the four characters \x1b. The final "2
    // bytes" is the body {} from tail.
    QTest::newRow("escape sequences in the reason and the headers")
        << std::string("HTTP/1.1 500 Bo\x1b[2Jom\r\nContent-Type: text/\x1b]0;x\x07html\r\nX-\x1b[31m: \x9b\r\n") + tail
        << std::string() << 0 << "HTTP 500 Bo\\x1b[2Jom (text/\\x1b]0;x\\x07html, 2 bytes)"
        << "içerik türü text/\\x1b]0;x\\x07html";
    // "zz" is not a hexadecimal number, so the chunk has no readable size.
    QTest::newRow("escape sequence in a chunk size")
        << std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\x1b[2J\r\n{}\r\n0\r\n\r\n")
        << std::string() << 0 << "chunked"
        << "bağlantı koptu";
  }
  void hostileServers() {
    QFETCH(std::string, bytes);
    QFETCH(std::string, drip);
    QFETCH(int, deadlineMs);
    QFETCH(QString, expected);
    QFETCH(QString, turkish);
    RawServer server([&](const RawRequest &) {
      RawReply reply{bytes};
      reply.drip = drip;
      return reply;
    });
    TransportOptions options;
    options.deadlineMs = deadlineMs;
    // Both handlers fill the same two strings. If nothing is thrown, text stays empty, and the
    // first check below reports that.
    QString text, userText;
    bool deadlinePassed = false;
    try {
      postRequestGetReply(server.url("/scf/json"), "{}", options);
    } catch (const WsDeadlinePassed &e) {
      deadlinePassed = true;
      // The exception must carry the limit that was set, in milliseconds, not the rounded form
      // shown in the text.
      QCOMPARE(e.deadlineMs(), static_cast<long long>(deadlineMs));
      text = QString::fromUtf8(e.what());
      userText = QString::fromStdString(e.userText());
    } catch (const WsFailure &e) {
      text = QString::fromUtf8(e.what());
      userText = QString::fromStdString(e.userText());
    }
    QVERIFY2(!text.isEmpty(), "the call did not fail");
    QVERIFY2(text.contains(expected), qPrintable(text));
    QVERIFY2(userText.contains(turkish), qPrintable(userText));
    // Rows with drip bytes must fail through the deadline, and the rest must not.
    QCOMPARE(deadlinePassed, !drip.empty());
    // Rejects the control characters 0x00 to 0x1f and 0x7f to 0x9f, so ESC and line breaks fail
    // while Turkish letters such as ş (0x15f) pass.
    for (const QString &shown : {text, userText})
      for (const QChar c : shown)
        QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() >= 0xa0), qPrintable(shown));
  }

  // A limit that the exchange stays within changes nothing, over redirects too.
  void limitNotReached_data() {
    QTest::addColumn<long long>("deadlineMs");
    QTest::newRow("a minute") << 60000LL;
    // The LL makes the product 2,147,483,647,000 a long long; as an int it would overflow.
    QTest::newRow("the longest the settings give") << 1000LL * std::numeric_limits<int>::max();
    // Adding any positive number to this value overflows long long, so the transport cannot simply
    // add it to the current time.
    QTest::newRow("the longest there is") << std::numeric_limits<long long>::max();
  }
  void limitNotReached() {
    QFETCH(long long, deadlineMs);
    // /eski redirects once and any other target gets the answer, so the limit is in force across
    // two requests.
    RawServer server([](const RawRequest &r) {
      if (r.target == "/eski")
        return RawReply{RawServer::reply(302, "Found", "", {{"Location", "/scf/json"}})};
      return RawReply{RawServer::reply(200, "OK", R"({"code": "200"})")};
    });
    TransportOptions options;
    options.deadlineMs = deadlineMs;
    QCOMPARE(postRequestGetResult(server.url("/eski"), "{}", options), std::string(R"({"code": "200"})"));
  }
};

QTEST_GUILESS_MAIN(TransportHostileTest)
#include "test_transport_hostile.moc"
