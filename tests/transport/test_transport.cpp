// The HTTP transport against the raw responder (faults) and the demo server (TLS, gzip).
#include "common/failure.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/endlessgzip.h"
#include "tests/support/core/rawserver.h"
#include "tests/support/core/testpki.h"
#include "wsclient/transport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

using Headers = std::vector<std::pair<std::string, std::string>>;
Q_DECLARE_METATYPE(Headers)
Q_DECLARE_METATYPE(std::string)

namespace {

// Every failure test sends this body: its password must never show up in a description.
const std::string secretBody = R"({"login": {"username": "demo", "password": "S3cr3t-Parola"}})";

std::string gzip(const std::string &data) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef *>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The Turkish text of the failure that failureOf saw last.
QString lastUserText;

// The description of the failure, or an empty text when the call succeeded.
QString failureOf(const std::string &address, const TransportOptions &options = {}) {
  lastUserText.clear();
  try {
    postRequestGetResult(address, secretBody, options);
  } catch (const WsFailure &e) {
    lastUserText = QString::fromStdString(e.userText());
    return QString::fromUtf8(e.what());
  }
  return {};
}

// A failure happened, and both its description and its Turkish text are one line without the request body.
#define CHECK_FAILURE(expression)                                                                                      \
  do {                                                                                                                 \
    const QString failureText = (expression);                                                                          \
    QVERIFY2(!failureText.isEmpty(), "the call did not fail");                                                         \
    for (const QString &shown : {failureText, lastUserText}) {                                                         \
      QVERIFY2(!shown.isEmpty(), qPrintable(failureText));                                                             \
      QVERIFY2(!shown.contains("S3cr3t"), qPrintable(shown));                                                          \
      QVERIFY2(!shown.contains('\n'), qPrintable(shown));                                                              \
    }                                                                                                                  \
    QVERIFY2(lastUserText != failureText, qPrintable(lastUserText));                                                   \
  } while (false)

quint16 closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

RawServer::Handler fixed(std::string bytes) {
  return [bytes](const RawRequest &) { return RawReply{bytes}; };
}

// A gzip stream of zero bytes without end: a head, then the same flushed block of 1 MiB of zeros
// (about 1 KiB packed) again and again. Each block starts afresh, so any number of them is valid data.
RawReply endlessGzipReply() {
  const EndlessGzip gz = endlessGzip();
  RawReply reply{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                 "Connection: close\r\n\r\n" +
                 gz.head};
  std::string many;
  for (int i = 0; i < 64; ++i)
    many += gz.block;
  reply.more = [many] { return many; };
  return reply;
}

RawReply endlessChunkedReply() {
  RawReply reply{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                 "Connection: close\r\n\r\n"};
  const std::string piece(64 * 1024, 'x');
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
  const std::string chunk = size + piece + "\r\n";
  reply.more = [chunk] { return chunk; };
  return reply;
}

} // namespace

class TransportTest : public QObject {
  Q_OBJECT

  TestPki pki;
  QString path(const char *name) const { return pki.path(name); }

private slots:
  void initTestCase() {
    QVERIFY(pki.isValid());
    QVERIFY(pki.makeAuthority("ca"));
    QVERIFY(pki.makeAuthority("otherca"));
    QVERIFY(pki.makeServerCert("server", "IP:127.0.0.1,DNS:localhost"));
    QVERIFY(pki.makeServerCert("wronghost", "DNS:wronghost.invalid"));
    QVERIFY(pki.makeClientCert("client", "ca"));
    QVERIFY(pki.makeClientCert("lockedclient", "ca", "kilit-parola"));
    QVERIFY(pki.makeClientCert("strangerclient", "otherca"));
  }

  void userAgentNamesTheTool() { QVERIFY(QString::fromStdString(userAgent()).startsWith("OrvWSTester/")); }

  void sendsExactlyTheseHeaders_data() {
    QTest::addColumn<std::string>("body");
    QTest::newRow("small") << secretBody;
    QTest::newRow("turkish letters as UTF-8") << std::string("{\"unvan\": \"Çağrı Şişe Ölçü\"}");
    QTest::newRow("empty") << std::string();
    // curl would ask for 100-continue on large bodies unless told not to.
    QTest::newRow("two megabytes") << std::string(2 * 1024 * 1024, 'x');
  }
  void sendsExactlyTheseHeaders() {
    QFETCH(std::string, body);
    RawServer server(fixed(RawServer::reply(200, "OK", "{\"code\": \"200\"}")));
    QCOMPARE(postRequestGetResult(server.url("/sis/json"), body), std::string("{\"code\": \"200\"}"));
    const auto requests = server.requests();
    QCOMPARE(requests.size(), size_t(1));
    const RawRequest &r = requests.front();
    QCOMPARE(r.method, std::string("POST"));
    QCOMPARE(r.target, std::string("/sis/json"));
    QCOMPARE(r.version, std::string("HTTP/1.1"));
    QVERIFY(r.body == body);
    const auto names = r.headerNames();
    const std::set<std::string> got(names.begin(), names.end());
    const std::set<std::string> expected{"host",           "user-agent", "content-type",
                                         "content-length", "connection", "accept-encoding"};
    QCOMPARE(names.size(), expected.size());
    QVERIFY(got == expected);
    QCOMPARE(r.header("Content-Type"), std::string("application/json;charset=UTF-8"));
    QCOMPARE(r.header("Content-Length"), std::to_string(body.size()));
    QCOMPARE(r.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    QCOMPARE(r.header("Connection"), std::string("close"));
    QCOMPARE(r.header("Accept-Encoding"), std::string("identity"));
    QCOMPARE(r.header("User-Agent"), userAgent());
  }

  // The Turkish text names the status, the content type, the size and the start of the body, then what to do.
  void statusOutsideSuccessIsAFailure_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("turkish");
    QTest::newRow("500 with a JSON body")
        << RawServer::reply(500, "Internal Server Error", R"({"code": "200", "msg": "x", "result": []})",
                            {{"Content-Type", "application/json"}})
        << "HTTP 500 Internal Server Error"
        << R"(Sunucu hata bildirdi (HTTP 500 Internal Server Error, içerik türü application/json, 41 bayt): )"
           R"("{"code": "200", "msg": "x", "result": []}". Sunucuda bir hata oluştu;)";
    QTest::newRow("404") << RawServer::reply(404, "Not Found", "yok") << "HTTP 404 Not Found"
                         << R"((HTTP 404 Not Found, içerik türü yok, 3 bayt): "yok". Bu adreste web servisi)";
    QTest::newRow("own reason phrase") << RawServer::reply(503, "Bakimda", "") << "HTTP 503 Bakimda"
                                       << "(HTTP 503 Bakimda, içerik türü yok, 0 bayt). Sunucuya ya da";
    QTest::newRow("no reason phrase") << RawServer::reply(502, "", "") << "HTTP 502 Bad Gateway"
                                      << "(HTTP 502 Bad Gateway, içerik türü yok, 0 bayt)";
    QTest::newRow("304") << RawServer::reply(304, "Not Modified", "") << "HTTP 304 Not Modified"
                         << "(HTTP 304 Not Modified, içerik türü yok, 0 bayt). Adresi kontrol edin.";
    QTest::newRow("proxy sign-in") << RawServer::reply(407, "Proxy Authentication Required", "<html>\n<b>Giriş</b>",
                                                       {{"Content-Type", "text/html"}})
                                   << "HTTP 407"
                                   << R"(20 bayt): "<html> <b>Giriş</b>". Erişim reddedildi;)";
  }
  void statusOutsideSuccessIsAFailure() {
    QFETCH(std::string, reply);
    QFETCH(QString, expected);
    QFETCH(QString, turkish);
    RawServer server(fixed(reply));
    const QString text = failureOf(server.url("/scf/json"));
    CHECK_FAILURE(text);
    QVERIFY2(text.contains(expected), qPrintable(text));
    QVERIFY2(lastUserText.contains(turkish), qPrintable(lastUserText));
  }

  // What was cut short by the failure stays at hand: the status, the content type and the decoded body.
  void statusFailureKeepsTheReply() {
    const std::string page = "<html><body>Bad gateway</body></html>";
    RawServer server(fixed(RawServer::reply(502, "Bad Gateway", gzip(page),
                                            {{"Content-Type", "text/html"}, {"Content-Encoding", "gzip"}})));
    try {
      postRequestGetReply(server.url("/scf/json"), "{}");
      QFAIL("a 502 reply did not fail");
    } catch (const WsHttpError &error) {
      QCOMPARE(error.reply().status, 502L);
      QCOMPARE(error.reply().reason, std::string("Bad Gateway"));
      QCOMPARE(error.reply().contentType, std::string("text/html"));
      QCOMPARE(error.reply().body, page);
      QVERIFY2(QString::fromStdString(error.userText()).contains("\"<html><body>Bad gateway</body></html>\""),
               error.userText().c_str());
    }
  }

  void successGivesStatusAndContentType() {
    RawServer server(fixed(RawServer::reply(201, "Created", "{}", {{"Content-Type", "application/json"}})));
    const HttpReply reply = postRequestGetReply(server.url("/scf/json"), "{}");
    QCOMPARE(reply.status, 201L);
    QCOMPARE(reply.contentType, std::string("application/json"));
    QCOMPARE(reply.body, std::string("{}"));
  }

  void successStatusesReturnTheBody_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("200") << 200;
    QTest::newRow("201") << 201;
    QTest::newRow("299") << 299;
  }
  void successStatusesReturnTheBody() {
    QFETCH(int, status);
    RawServer server(fixed(RawServer::reply(status, "Whatever", "govde")));
    QCOMPARE(postRequestGetResult(server.url(), "{}"), std::string("govde"));
  }

  void contentEncoding_data() {
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<std::string>("expected");
    const std::string text = R"({"code": "200", "msg": "Türkçe", "result": [1, 2, 3]})";
    const std::string packed = gzip(text);
    QTest::newRow("gzip") << Headers{{"Content-Encoding", "gzip"}} << packed << text;
    QTest::newRow("header name in capitals") << Headers{{"CONTENT-ENCODING", "gzip"}} << packed << text;
    QTest::newRow("header name in lower case") << Headers{{"content-encoding", "gzip"}} << packed << text;
    QTest::newRow("x-gzip stays") << Headers{{"Content-Encoding", "x-gzip"}} << packed << packed;
    QTest::newRow("GZIP stays") << Headers{{"Content-Encoding", "GZIP"}} << packed << packed;
    QTest::newRow("no header") << Headers{} << packed << packed;
    QTest::newRow("identity") << Headers{{"Content-Encoding", "identity"}} << text << text;
    QTest::newRow("two members") << Headers{{"Content-Encoding", "gzip"}} << gzip("abc") + gzip("def")
                                 << std::string("abcdef");
    QTest::newRow("trailing zero bytes") << Headers{{"Content-Encoding", "gzip"}} << packed + std::string(7, '\0')
                                         << text;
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
    for (size_t i = 12; i < 20; ++i)
      corrupt[i] = static_cast<char>(0xff);
    QTest::newRow("checksum mismatch") << badCheck << "check";
    QTest::newRow("cut-off member") << packed.substr(0, packed.size() - 5) << "cut off";
    QTest::newRow("cut-off header") << packed.substr(0, 5) << "cut off";
    QTest::newRow("corrupt data") << corrupt << "corrupt";
    QTest::newRow("garbage after the last member") << packed + "xyz"
                                                   << "after its last member";
    QTest::newRow("garbage after zero bytes") << packed + std::string(3, '\0') + "x"
                                              << "after its last member";
    QTest::newRow("not gzip at all") << std::string(R"({"code": "200"})") << "not gzip";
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

  void redirectsAreRepeatedAsGet_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("location");
    QTest::newRow("301 absolute path") << 301 << "/hedef/json";
    QTest::newRow("302 relative") << 302 << "json2";
    QTest::newRow("303 full address") << 303 << "http://127.0.0.1:PORT/hedef/json";
  }
  void redirectsAreRepeatedAsGet() {
    QFETCH(int, status);
    QFETCH(QString, location);
    quint16 port = 0;
    RawServer server([&](const RawRequest &r) {
      if (r.target == "/kaynak/json")
        return RawReply{RawServer::reply(
            status, "Moved", "", {{"Location", location.replace("PORT", QString::number(port)).toStdString()}})};
      return RawReply{RawServer::reply(200, "OK", "hedef:" + r.target)};
    });
    port = server.port();
    const std::string result = postRequestGetResult(server.url("/kaynak/json"), secretBody);
    const auto requests = server.requests();
    QCOMPARE(requests.size(), size_t(2));
    QCOMPARE(requests[0].method, std::string("POST"));
    const RawRequest &second = requests[1];
    QCOMPARE(second.method, std::string("GET"));
    QCOMPARE(result, "hedef:" + second.target);
    QCOMPARE(second.target, std::string(status == 302 ? "/kaynak/json2" : "/hedef/json"));
    QVERIFY(second.body.empty());
    QVERIFY(!second.hasHeader("Content-Type"));
    QVERIFY(!second.hasHeader("Content-Length"));
    QVERIFY(!second.hasHeader("Transfer-Encoding"));
    QCOMPARE(second.header("Connection"), std::string("close"));
    QCOMPARE(second.header("Accept-Encoding"), std::string("identity"));
    QCOMPARE(second.header("User-Agent"), userAgent());
  }

  void redirectsThatRepeatTheRequestAreRefused_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("307") << 307;
    QTest::newRow("308") << 308;
  }
  void redirectsThatRepeatTheRequestAreRefused() {
    QFETCH(int, status);
    RawServer server(fixed(RawServer::reply(status, "Redirect", "", {{"Location", "/baska"}})));
    const QString text = failureOf(server.url("/scf/json"));
    CHECK_FAILURE(text);
    QVERIFY2(text.contains(QString::number(status)), qPrintable(text));
    QCOMPARE(server.requests().size(), size_t(1));
  }

  void redirectLimits_data() {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("expectedRequests");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("ten in a row") << "chain10" << 11 << true;
    QTest::newRow("eleven in a row") << "chain11" << 11 << false;
    QTest::newRow("to itself") << "self" << 4 << false;
    QTest::newRow("between two addresses") << "pingpong" << 8 << false;
  }
  void redirectLimits() {
    QFETCH(QString, shape);
    QFETCH(int, expectedRequests);
    QFETCH(bool, succeeds);
    const int chain = shape == "chain10" ? 10 : 11;
    RawServer server([&](const RawRequest &r) {
      std::string next;
      if (shape == "self")
        next = r.target;
      else if (shape == "pingpong")
        next = r.target == "/a" ? "/b" : "/a";
      else {
        const int step = std::stoi(r.target.substr(1));
        if (step == chain)
          return RawReply{RawServer::reply(200, "OK", "son")};
        next = "/" + std::to_string(step + 1);
      }
      return RawReply{RawServer::reply(302, "Found", "", {{"Location", next}})};
    });
    const std::string start = shape == "pingpong" ? "/a" : (shape == "self" ? "/self" : "/0");
    const QString text = failureOf(server.url(start));
    QCOMPARE(text.isEmpty(), succeeds);
    if (!succeeds)
      CHECK_FAILURE(text);
    QCOMPARE(int(server.requests().size()), expectedRequests);
  }

  void redirectWithoutUsableLocation_data() {
    QTest::addColumn<Headers>("headers");
    QTest::newRow("no Location") << Headers{};
    QTest::newRow("unknown scheme") << Headers{{"Location", "ftp://127.0.0.1/x"}};
  }
  void redirectWithoutUsableLocation() {
    QFETCH(Headers, headers);
    RawServer server(fixed(RawServer::reply(301, "Moved Permanently", "", headers)));
    CHECK_FAILURE(failureOf(server.url("/scf/json")));
    QCOMPARE(server.requests().size(), size_t(1));
  }

  void badAddresses_data() {
    QTest::addColumn<std::string>("address");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("turkish");
    QTest::newRow("empty") << std::string() << "scheme"
                           << "http:// ya da https:// ile başlamıyor";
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
    QTest::newRow("headers and part of the body")
        << std::string("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"code\"");
  }
  void idleServerRunsIntoTheLimit() {
    QFETCH(std::string, sentBeforeStalling);
    RawServer server([&](const RawRequest &) { return RawReply{sentBeforeStalling, true}; });
    TransportOptions options;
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
    QTest::newRow("before the call") << std::string() << true;
    QTest::newRow("while waiting for the reply") << std::string() << false;
    QTest::newRow("in the middle of the body")
        << std::string("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"code\"") << false;
  }
  void cancelStopsTheExchange() {
    QFETCH(std::string, sentBeforeStalling);
    QFETCH(bool, setBeforeTheCall);
    std::atomic<bool> cancel{setBeforeTheCall};
    std::atomic<qint64> cancelledAt{0};
    QElapsedTimer clock;
    clock.start();
    RawServer server([&](const RawRequest &) {
      return RawReply{sentBeforeStalling, true, [&] {
                        cancelledAt = clock.elapsed();
                        cancel = true;
                      }};
    });
    TransportOptions options;
    options.cancel = &cancel;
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

  void https_data() {
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("authority");
    QTest::addColumn<QString>("expected");    // empty: accepted
    QTest::addColumn<QStringList>("turkish"); // parts of the Turkish line
    const QStringList signedByCa{"konu CN=server", "yayıncı CN=OrvWS ca", "geçerlilik 20",
                                 "Şirketinizin sertifika yetkilisi dosyasını Bağlantı ayarlarında seçin."};
    QTest::newRow("valid certificate") << "server"
                                       << "ca.pem"
                                       << "" << QStringList{};
    QTest::newRow("wrong host name") << "wronghost"
                                     << "ca.pem"
                                     << "does not verify (name mismatch): subject CN=wronghost, issuer CN=OrvWS ca"
                                     << QStringList{"(sunucu adı uyuşmuyor)", "konu CN=wronghost",
                                                    "adresi sertifikadaki adla yazın"};
    QTest::newRow("unknown authority (system store)")
        << "server"
        << ""
        << "does not verify (unknown issuer): subject CN=server, issuer CN=OrvWS ca, valid 20"
        << QStringList{"sertifikası doğrulanamadı (bilinmeyen yayıncı)"} + signedByCa;
    QTest::newRow("unknown authority (other)") << "server"
                                               << "otherca.pem"
                                               << "does not verify (unknown issuer)" << signedByCa;
    QTest::newRow("self-signed") << "otherca"
                                 << ""
                                 << "does not verify (self-signed): subject CN=OrvWS otherca, issuer CN=OrvWS otherca"
                                 << QStringList{"(kendinden imzalı)", "Bağlantı ayarlarında"};
    QTest::newRow("authority file that is no certificate")
        << "server"
        << "server.csr"
        << "server.csr\" cannot be read as PEM certificates" << QStringList{"okunamadı", "Bağlantı ayarlarında"};
  }
  void https() {
    QFETCH(QString, certificate);
    QFETCH(QString, authority);
    QFETCH(QString, expected);
    QFETCH(QStringList, turkish);
    DemoServerProcess server;
    QVERIFY2(server.start({"--tls-cert", path(qPrintable(certificate + ".pem")), "--tls-key",
                           path(qPrintable(certificate + ".key"))}),
             qPrintable(server.errorText()));
    QVERIFY(server.baseUrl().rfind("https://127.0.0.1:", 0) == 0);
    TransportOptions options;
    if (!authority.isEmpty())
      options.caFile = path(qPrintable(authority)).toStdString();
    const std::string login =
        R"({"login": {"username": "demo", "password": "demo", "disconnect_same_user": true, "lang": "tr"}})";
    if (expected.isEmpty()) {
      const std::string reply = postRequestGetResult(server.baseUrl() + "sis/json", login, options);
      QVERIFY2(reply.rfind("{\"code\": \"200\"", 0) == 0, reply.c_str());
    } else {
      const QString text = failureOf(server.baseUrl() + "sis/json", options);
      CHECK_FAILURE(text);
      QVERIFY2(text.contains(expected), qPrintable(text));
      for (const QString &part : turkish)
        QVERIFY2(lastUserText.contains(part), qPrintable(lastUserText));
    }
  }

  // The demo server asks for a client certificate issued by the test authority.
  void clientCertificates_data() {
    QTest::addColumn<QString>("certificate"); // empty: none
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<QString>("expected"); // empty: accepted
    QTest::addColumn<QString>("turkish");
    QTest::newRow("none") << ""
                          << ""
                          << "asks for a client certificate"
                          << "istemci sertifikası istiyor";
    QTest::newRow("issued by the server's authority") << "client"
                                                      << ""
                                                      << ""
                                                      << "";
    QTest::newRow("encrypted key with its passphrase") << "lockedclient"
                                                       << "kilit-parola"
                                                       << ""
                                                       << "";
    QTest::newRow("encrypted key, wrong passphrase") << "lockedclient"
                                                     << "yanlış"
                                                     << "client certificate or its key cannot be used"
                                                     << "anahtarın parolasını kontrol edin";
    QTest::newRow("issued by another authority") << "strangerclient"
                                                 << ""
                                                 << "refused the client certificate"
                                                 << "istemci sertifikasını kabul etmedi";
  }
  void clientCertificates() {
    QFETCH(QString, certificate);
    QFETCH(QString, passphrase);
    QFETCH(QString, expected);
    QFETCH(QString, turkish);
    DemoServerProcess server;
    QVERIFY2(server.start({"--tls-cert", path("server.pem"), "--tls-key", path("server.key"), "--tls-client-ca",
                           path("ca.pem")}),
             qPrintable(server.errorText()));
    TransportOptions options;
    options.caFile = path("ca.pem").toStdString();
    if (!certificate.isEmpty()) {
      options.clientCertFile = path(qPrintable(certificate + ".pem")).toStdString();
      options.clientKeyFile = path(qPrintable(certificate + ".key")).toStdString();
      options.clientKeyPassphrase = passphrase.toStdString();
    }
    const std::string login = R"({"login": {"username": "demo", "password": "demo"}})";
    if (expected.isEmpty()) {
      const std::string reply = postRequestGetResult(server.baseUrl() + "sis/json", login, options);
      QVERIFY2(reply.rfind("{\"code\": \"200\"", 0) == 0, reply.c_str());
    } else {
      const QString text = failureOf(server.baseUrl() + "sis/json", options);
      CHECK_FAILURE(text);
      QVERIFY2(text.contains(expected), qPrintable(text));
      QVERIFY2(lastUserText.contains(turkish), qPrintable(lastUserText));
    }
  }

  void phaseTimes_data() {
    QTest::addColumn<bool>("tls");
    QTest::newRow("http") << false;
    QTest::newRow("https") << true;
  }
  void phaseTimes() {
    QFETCH(bool, tls);
    DemoServerProcess server;
    QStringList arguments;
    if (tls)
      arguments = QStringList{"--tls-cert", path("server.pem"), "--tls-key", path("server.key")};
    QVERIFY2(server.start(arguments), qPrintable(server.errorText()));
    TransportOptions options;
    options.caFile = path("ca.pem").toStdString();
    const HttpReply reply =
        postRequestGetReply(server.baseUrl() + "sis/json", R"({"login": {"username": "demo"}})", options);
    const PhaseTimes &t = reply.timing;
    for (const double phase : {t.dns, t.connect, t.tls, t.request, t.firstByte, t.transfer})
      QVERIFY2(phase >= 0 && phase <= t.total, qPrintable(QString::fromStdString(timingLine(t))));
    QVERIFY(t.total > 0);
    QVERIFY(qAbs(t.dns + t.connect + t.tls + t.request + t.firstByte + t.transfer - t.total) < 1e-5);
    QCOMPARE(t.tls > 0, tls);
    const QString line = QString::fromStdString(timingLine(t));
    QVERIFY2(QRegularExpression("^dns \\d+\\.\\d{3} s, connect \\d+\\.\\d{3} s, tls \\d+\\.\\d{3} s, first byte "
                                "\\d+\\.\\d{3} s, transfer \\d+\\.\\d{3} s, total \\d+\\.\\d{3} s$")
                 .match(line)
                 .hasMatch(),
             qPrintable(line));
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
        return RawReply{RawServer::reply(200, "OK", gzip(overLimit), {{"Content-Encoding", "gzip"}})};
      default:
        return RawReply{RawServer::reply(200, "OK", gzip(atLimit), {{"Content-Encoding", "gzip"}})};
      }
    });
    TransportOptions options;
    options.maxReplyBytes = limit;
    if (!fails) {
      QCOMPARE(postRequestGetResult(server.url(), secretBody, options).size(), limit);
      return;
    }
    const QString text = failureOf(server.url(), options);
    CHECK_FAILURE(text);
    QVERIFY2(text.contains("larger than 1 MiB"), qPrintable(text));
    QVERIFY2(lastUserText.contains("1 MiB sınırını aştı"), qPrintable(lastUserText));
  }

  void gunzipKeepsToItsLimit() {
    const std::string packed = gzip(std::string(100000, 'z'));
    QCOMPARE(gunzipBody(packed, 100000).size(), size_t(100000));
    QVERIFY_THROWS_EXCEPTION(WsFailure, gunzipBody(packed, 99999));
  }

  // What a server says reaches a terminal or a pane with its control characters escaped and cut short.
  void serverTextIsEscaped_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("expected");
    QTest::newRow("reason phrase with escape sequences")
        << RawServer::reply(500, "Boom\x1b]0;owned\x07\x1b[2J\xc2\x9b", "")
        << "HTTP 500 Boom\\x1b]0;owned\\x07\\x1b[2J\\u009b";
    QTest::newRow("Location with escape sequences")
        << RawServer::reply(307, "Temporary Redirect", "", {{"Location", "http://x/\x1b[31mred"}})
        << "\"http://x/\\x1b[31mred\"";
    QTest::newRow("long reason phrase") << RawServer::reply(500, std::string(1000, 'r'), "")
                                        << "HTTP 500 " + QString(200, 'r') + "…";
  }
  void serverTextIsEscaped() {
    QFETCH(std::string, reply);
    QFETCH(QString, expected);
    RawServer server(fixed(reply));
    const QString text = failureOf(server.url());
    CHECK_FAILURE(text);
    QVERIFY2((text + lastUserText).contains(expected), qPrintable(text + "\n" + lastUserText));
    for (const QString &shown : {text, lastUserText}) {
      for (const QChar c : shown)
        QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() >= 0xa0), qPrintable(shown));
    }
  }

  void statusLineThatIsNotHttp() {
    RawServer server(fixed("SSH-2.0-OpenSSH_9.2p1\r\n"));
    const QString text = failureOf(server.url());
    CHECK_FAILURE(text);
    QVERIFY2(text.contains("did not answer with an HTTP status line"), qPrintable(text));
    QVERIFY2(!text.contains("scheme"), qPrintable(text));
    QVERIFY2(lastUserText.contains("HTTP ile cevap vermedi"), qPrintable(lastUserText));
  }

  void demoServerReplies_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain") << QStringList{};
    QTest::newRow("gzip") << QStringList{"--gzip"};
  }
  void demoServerReplies() {
    QFETCH(QStringList, arguments);
    DemoServerProcess server;
    QVERIFY2(server.start(arguments), qPrintable(server.errorText()));
    const std::string login =
        R"({"login": {"username": "demo", "password": "demo", "disconnect_same_user": true, "lang": "tr"}})";
    const std::string reply = postRequestGetResult(server.baseUrl() + "sis/json", login);
    QVERIFY2(reply.rfind("{\"code\": \"200\", \"msg\": \"", 0) == 0, reply.c_str());
    // The server keeps what it received with the password masked.
    QCOMPARE(server.lastRequest("/sis/json"),
             std::string(
                 R"({"login": {"username": "demo", "password": "***", "disconnect_same_user": true, "lang": "tr"}})"));
  }

  void parallelCallsFromWorkerThreads() {
    DemoServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    const std::string login =
        "{\"login\": {\"username\": \"demo\", \"password\": \"demo\", \"disconnect_same_user\": false}}";
    std::atomic<int> successes{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
      workers.emplace_back([&] {
        for (int i = 0; i < 10; ++i) {
          try {
            if (postRequestGetResult(server.baseUrl() + "sis/json", login).rfind("{\"code\": \"200\"", 0) == 0)
              ++successes;
          } catch (const WsFailure &) {
          }
        }
      });
    for (auto &worker : workers)
      worker.join();
    QCOMPARE(successes.load(), 40);
  }
};

QTEST_GUILESS_MAIN(TransportTest)
#include "test_transport.moc"
