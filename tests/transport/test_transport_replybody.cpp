// The reply's body through the HTTP transport: gzip decoded or refused, bodies cut short, and replies
// that grow past the limit.
#include "common/failure.h"
#include "tests/support/core/endlessgzip.h"
#include "tests/support/core/rawserver.h"
#include "tests/transport/transportchecks.h"
#include "wsclient/transport.h"

#include <QTest>

#include <cstdio>

namespace {

// A gzip stream of zero bytes without end: a head, then the same flushed block of 1 MiB of zeros
// (about 1 KiB packed) again and again. Each block starts afresh, so any number of them is valid data.
RawReply endlessGzipReply() {
  const EndlessGzip gz = endlessGzip();
  // With no Content-Length and no chunks, the body lasts until the connection closes, so nothing
  // in the headers reveals that it has no end.
  RawReply reply{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                 "Connection: close\r\n\r\n" +
                 gz.head};
  // Joins 64 blocks into one piece, so each piece of roughly 64 KiB on the wire unpacks to 64 MiB.
  std::string many;
  for (int i = 0; i < 64; ++i)
    many += gz.block;
  // Captures by value because the function runs after this one has returned and its locals are
  // gone.
  reply.more = [many] { return many; };
  return reply;
}

// Repeats one valid chunk and never sends the zero-sized chunk that would end the body. With the 1
// MiB limit of boundedReplies(), 16 chunks of 64 KiB fill it exactly and the 17th goes over.
RawReply endlessChunkedReply() {
  RawReply reply{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                 "Connection: close\r\n\r\n"};
  const std::string piece(64 * 1024, 'x');
  char size[32];
  // Chunk sizes are written in hexadecimal: 65,536 becomes "10000".
  std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
  const std::string chunk = size + piece + "\r\n";
  reply.more = [chunk] { return chunk; };
  return reply;
}

} // namespace

// Most tests here send one prepared reply and compare the result or the failure text.
// boundedReplies() also uses the endless replies above, which can end just by the transport giving
// up.
class TransportReplyBodyTest : public QObject {
  Q_OBJECT

private slots:
  void contentEncoding_data() {
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<std::string>("expected");
    const std::string text = R"({"code": "200", "msg": "Türkçe", "result": [1, 2, 3]})";
    const std::string packed = gzip(text);
    QTest::newRow("gzip") << Headers{{"Content-Encoding", "gzip"}} << packed << text;
    // Header names are matched without regard to case, here and in the next row.
    QTest::newRow("header name in capitals") << Headers{{"CONTENT-ENCODING", "gzip"}} << packed << text;
    QTest::newRow("header name in lower case") << Headers{{"content-encoding", "gzip"}} << packed << text;
    // The value, unlike the name, must be exactly "gzip". With x-gzip, GZIP or no header at all,
    // the packed bytes are handed over untouched.
    QTest::newRow("x-gzip stays") << Headers{{"Content-Encoding", "x-gzip"}} << packed << packed;
    QTest::newRow("GZIP stays") << Headers{{"Content-Encoding", "GZIP"}} << packed << packed;
    QTest::newRow("no header") << Headers{} << packed << packed;
    QTest::newRow("identity") << Headers{{"Content-Encoding", "identity"}} << text << text;
    // A gzip stream may consist of several members in a row; their contents are joined. Stopping
    // after the first would lose "def" without a word.
    QTest::newRow("two members") << Headers{{"Content-Encoding", "gzip"}} << gzip("abc") + gzip("def")
                                 << std::string("abcdef");
    // Zero bytes after the last member count as padding, not as garbage.
    QTest::newRow("trailing zero bytes") << Headers{{"Content-Encoding", "gzip"}} << packed + std::string(7, '\0')
                                         << text;
    // No body at all is an empty result, whereas a header cut off after 5 bytes is a failure in
    // the tests below.
    QTest::newRow("empty gzip body") << Headers{{"Content-Encoding", "gzip"}} << std::string() << std::string();
  }

  void contentEncoding() {
    QFETCH(Headers, headers);
    QFETCH(std::string, body);
    QFETCH(std::string, expected);
    RawServer server(fixed(RawServer::reply(200, "OK", body, headers)));
    QVERIFY(postRequestGetResult(server.url("/scf/json"), "{}") == expected);
  }

  void brokenGzipIsAFailure_data() {
    QTest::addColumn<std::string>("body");
    QTest::addColumn<QString>("expected");
    const std::string packed = gzip(std::string(5000, 'a') + "son");
    std::string badCheck = packed;
    badCheck[badCheck.size() - 6] ^= 0x55; // inside the CRC-32 of the trailer
    std::string corrupt = packed;
    // A gzip header without optional fields is 10 bytes long, so bytes 12 to 19 lie in the
    // compressed data and not in the header.
    for (size_t i = 12; i < 20; ++i)
      corrupt[i] = static_cast<char>(0xff);
    QTest::newRow("checksum mismatch") << badCheck << "check";
    // The trailer is 8 bytes, so cutting 5 leaves the data complete but its check missing. That
    // must still fail.
    QTest::newRow("cut-off member") << packed.substr(0, packed.size() - 5) << "cut off";
    QTest::newRow("cut-off header") << packed.substr(0, 5) << "cut off";
    QTest::newRow("corrupt data") << corrupt << "corrupt";
    QTest::newRow("garbage after the last member") << packed + "xyz"
                                                   << "after its last member";
    // Zero padding is skipped, but whatever comes after it must not be ignored.
    QTest::newRow("garbage after zero bytes") << packed + std::string(3, '\0') + "x"
                                              << "after its last member";
    QTest::newRow("not gzip at all") << std::string(R"({"code": "200"})") << "not gzip";
    // Zeros are padding just behind a member; with no member before them they are not gzip.
    QTest::newRow("only zero bytes") << std::string(4, '\0') << "not gzip";
  }

  void brokenGzipIsAFailure() {
    QFETCH(std::string, body);
    QFETCH(QString, expected);
    RawServer server(fixed(RawServer::reply(200, "OK", body, {{"Content-Encoding", "gzip"}})));
    const QString text = failureOf(server.url("/scf/json"));
    CHECK_FAILURE(text);
    QVERIFY2(text.contains(expected), qPrintable(text));
  }

  // Announces 100 bytes, sends 9 and closes. The fragment must not be passed on as a complete
  // reply.
  void bodyShorterThanContentLength() {
    RawServer server(fixed("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"code\": "));
    const QString text = failureOf(server.url("/scf/json"));
    CHECK_FAILURE(text);
    QVERIFY2(text.contains("shorter than its Content-Length"), qPrintable(text));
  }

  void connectionClosedWithoutReply() {
    RawServer server(fixed(""));
    CHECK_FAILURE(failureOf(server.url("/scf/json")));
  }

  // Replies that grow past the limit end at the limit with one line naming it.
  void boundedReplies_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("fails");
    QTest::newRow("gzip bomb") << 0 << true;
    QTest::newRow("endless chunked body") << 1 << true;
    QTest::newRow("plain body over the limit") << 2 << true;
    QTest::newRow("plain body at the limit") << 3 << false;
    QTest::newRow("gzip body over the limit") << 4 << true;
    QTest::newRow("gzip body at the limit") << 5 << false;
  }

  void boundedReplies() {
    QFETCH(int, kind);
    QFETCH(bool, fails);
    // The limit is inclusive: 1,048,576 bytes pass and one more fails, for plain and gzip bodies
    // alike.
    constexpr size_t limit = 1 << 20;
    const std::string atLimit(limit, 'a');
    const std::string overLimit(limit + 1, 'a');
    RawServer server([&](const RawRequest &) {
      switch (kind) {
      case 0:
        return endlessGzipReply();
      case 1:
        return endlessChunkedReply();
      case 2:
        return RawReply{RawServer::reply(200, "OK", overLimit)};
      case 3:
        return RawReply{RawServer::reply(200, "OK", atLimit)};
      case 4:
        // Packed, this body is far smaller than the limit, so the row fails as it should only if
        // the unpacked bytes are counted.
        return RawReply{RawServer::reply(200, "OK", gzip(overLimit), {{"Content-Encoding", "gzip"}})};
      default:
        return RawReply{RawServer::reply(200, "OK", gzip(atLimit), {{"Content-Encoding", "gzip"}})};
      }
    });
    TransportOptions options;
    options.maxReplyBytes = limit;
    // The rows at the limit are checked by size and leave here; the code below expects a failure.
    if (!fails) {
      QCOMPARE(postRequestGetResult(server.url(), secretBody, options).size(), limit);
      return;
    }
    const QString text = failureOf(server.url(), options);
    CHECK_FAILURE(text);
    QVERIFY2(text.contains("larger than 1 MiB"), qPrintable(text));
    QVERIFY2(lastUserText.contains("1 MiB sınırını aştı"), qPrintable(lastUserText));
  }

  // Calls the unpacking directly, without a server: a limit equal to the unpacked size is enough,
  // one byte less throws.
  void gunzipKeepsToItsLimit() {
    const std::string packed = gzip(std::string(100000, 'z'));
    QCOMPARE(gunzipBody(packed, 100000).size(), size_t(100000));
    QVERIFY_THROWS_EXCEPTION(WsFailure, gunzipBody(packed, 99999));
  }
};

QTEST_GUILESS_MAIN(TransportReplyBodyTest)
#include "test_transport_replybody.moc"
