// The HTTP transport's exchange against the raw responder and the demo server: the request it sends,
// the statuses it takes for success or failure, what a server says in a failure, parallel calls.
#include "common/failure.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/rawserver.h"
#include "tests/transport/transportchecks.h"
#include "wsclient/transport.h"

#include <QTest>

#include <atomic>
#include <set>
#include <thread>

// Each test starts its own server and sends it real requests. RawServer answers with prepared
// bytes and keeps the requests it got, which allows replies that a proper server would not send;
// DemoServerProcess stands for a complete service. The failure tests call failureOf first and then
// read lastUserText, the Turkish text that goes with the same exchange.
class TransportTest : public QObject {
  Q_OBJECT

private slots:
  void userAgentNamesTheTool() { QVERIFY(QString::fromStdString(userAgent()).startsWith("OrvWSTester/")); }

  void sendsExactlyTheseHeaders_data() {
    QTest::addColumn<std::string>("body");
    QTest::newRow("small") << secretBody;
    QTest::newRow("turkish letters as UTF-8") << std::string("{\"unvan\": \"Çağrı Şişe Ölçü\"}");
    // An empty body is still a full POST: the Content-Type and a Content-Length of 0 are expected
    // as for the other rows.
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
    // The names are compared in lower case.
    const auto names = r.headerNames();
    const std::set<std::string> got(names.begin(), names.end());
    const std::set<std::string> expected{"host",           "user-agent", "content-type",
                                         "content-length", "connection", "accept-encoding"};
    // The set hides a header sent twice, so the number of names is checked as well. Together the
    // two checks allow these six headers once each and nothing more, such as an Accept or Expect
    // added by the HTTP library.
    QCOMPARE(names.size(), expected.size());
    QVERIFY(got == expected);
    QCOMPARE(r.header("Content-Type"), std::string("application/json;charset=UTF-8"));
    // The length is in bytes, so the Turkish row must send more than its number of characters.
    QCOMPARE(r.header("Content-Length"), std::to_string(body.size()));
    QCOMPARE(r.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    QCOMPARE(r.header("Connection"), std::string("close"));
    // Asks for an uncompressed reply. A server may compress it all the same, and
    // statusFailureKeepsTheReply checks that such a body is decoded.
    QCOMPARE(r.header("Accept-Encoding"), std::string("identity"));
    QCOMPARE(r.header("User-Agent"), userAgent());
  }

  // The Turkish text names the status, the content type, the size and the start of the body, then what to do.
  void statusOutsideSuccessIsAFailure_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("turkish");
    // The body says code 200, but the HTTP status alone makes it a failure. The body is 41 bytes
    // and is quoted in the Turkish text as it came.
    QTest::newRow("500 with a JSON body")
        << RawServer::reply(500, "Internal Server Error", R"({"code": "200", "msg": "x", "result": []})",
                            {{"Content-Type", "application/json"}})
        << "HTTP 500 Internal Server Error"
        << R"(Sunucu hata bildirdi (HTTP 500 Internal Server Error, içerik türü application/json, 41 bayt): )"
           R"("{"code": "200", "msg": "x", "result": []}". Sunucuda bir hata oluştu;)";
    QTest::newRow("404") << RawServer::reply(404, "Not Found", "yok") << "HTTP 404 Not Found"
                         << R"((HTTP 404 Not Found, içerik türü yok, 3 bayt): "yok". Bu adreste web servisi)";
    // The server's own phrase is shown as sent, not the standard one for 503.
    QTest::newRow("own reason phrase") << RawServer::reply(503, "Bakimda", "") << "HTTP 503 Bakimda"
                                       << "(HTTP 503 Bakimda, içerik türü yok, 0 bayt). Sunucuya ya da";
    // With an empty phrase the standard one for the number is filled in, here "Bad Gateway".
    QTest::newRow("no reason phrase") << RawServer::reply(502, "", "") << "HTTP 502 Bad Gateway"
                                      << "(HTTP 502 Bad Gateway, içerik türü yok, 0 bayt)";
    // Lower than 400 and still a failure: a reply without content is of no use to a caller waiting
    // for a result.
    QTest::newRow("304") << RawServer::reply(304, "Not Modified", "") << "HTTP 304 Not Modified"
                         << "(HTTP 304 Not Modified, içerik türü yok, 0 bayt). Adresi kontrol edin.";
    // The line feed in the body is quoted as a space. The size stays that of the original, 20
    // bytes, with "ş" counting as two.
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
    // Both columns hold fragments, so the wording around them can change without breaking the
    // rows.
    QVERIFY2(text.contains(expected), qPrintable(text));
    QVERIFY2(lastUserText.contains(turkish), qPrintable(lastUserText));
  }

  // What was cut short by the failure stays at hand: the status, the content type and the decoded body.
  void statusFailureKeepsTheReply() {
    const std::string page = "<html><body>Bad gateway</body></html>";
    // The body goes out compressed, while the comparison below is with the plain page: the reply
    // kept in the error must already be decoded.
    RawServer server(fixed(RawServer::reply(502, "Bad Gateway", gzip(page),
                                            {{"Content-Type", "text/html"}, {"Content-Encoding", "gzip"}})));
    try {
      postRequestGetReply(server.url("/scf/json"), "{}");
      // QFAIL returns from the test and throws nothing, so it does not end up in the handler
      // below.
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
    // The upper edge of the success range. Neither an unusual number nor an unknown phrase turns a
    // 2xx status into a failure.
    QTest::newRow("299") << 299;
  }

  void successStatusesReturnTheBody() {
    QFETCH(int, status);
    RawServer server(fixed(RawServer::reply(status, "Whatever", "govde")));
    QCOMPARE(postRequestGetResult(server.url(), "{}"), std::string("govde"));
  }

  // What a server says reaches a terminal or a pane with its control characters escaped and cut short.
  void serverTextIsEscaped_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("expected");
    QTest::newRow("reason phrase with escape sequences")
        << RawServer::reply(500, "Boom\x1b]0;owned\x07\x1b[2J\xc2\x9b", "")
        << "HTTP 500 Boom\\x1b]0;owned\\x07\\x1b[2J\\u009b";
    // The redirect is not followed. It ends as a failure that quotes the address, which comes from
    // the server and so needs the same escaping as the phrase.
    QTest::newRow("Location with escape sequences")
        << RawServer::reply(307, "Temporary Redirect", "", {{"Location", "http://x/\x1b[31mred"}})
        << "\"http://x/\\x1b[31mred\"";
    // A phrase of 1000 characters is cut to 200 and an ellipsis, so a server cannot flood the
    // message.
    QTest::newRow("long reason phrase") << RawServer::reply(500, std::string(1000, 'r'), "")
                                        << "HTTP 500 " + QString(200, 'r') + "…";
  }

  void serverTextIsEscaped() {
    QFETCH(std::string, reply);
    QFETCH(QString, expected);
    RawServer server(fixed(reply));
    const QString text = failureOf(server.url());
    CHECK_FAILURE(text);
    // The fragment may stand in either text, so the two are searched together.
    QVERIFY2((text + lastUserText).contains(expected), qPrintable(text + "\n" + lastUserText));
    // Beyond the expected fragment, both texts are checked character by character: 00 to 1F, 7F
    // and 80 to 9F may not occur. That rules out line breaks too, so both messages have to stay on
    // one line.
    for (const QString &shown : {text, lastUserText}) {
      for (const QChar c : shown)
        QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() >= 0xa0), qPrintable(shown));
    }
  }

  void statusLineThatIsNotHttp() {
    // A server of another protocol greets with its own line where an HTTP status line is due.
    RawServer server(fixed("SSH-2.0-OpenSSH_9.2p1\r\n"));
    const QString text = failureOf(server.url());
    CHECK_FAILURE(text);
    QVERIFY2(text.contains("did not answer with an HTTP status line"), qPrintable(text));
    // The address was usable and something did answer, so the message must not blame the URL's
    // scheme.
    QVERIFY2(!text.contains("scheme"), qPrintable(text));
    QVERIFY2(lastUserText.contains("HTTP ile cevap vermedi"), qPrintable(lastUserText));
  }

  void demoServerReplies_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain") << QStringList{};
    // The same checks run with compressed replies, so compression must not be noticeable to the
    // caller.
    QTest::newRow("gzip") << QStringList{"--gzip"};
  }

  void demoServerReplies() {
    QFETCH(QStringList, arguments);
    DemoServerProcess server;
    QVERIFY2(server.start(arguments), qPrintable(server.errorText()));
    const std::string login =
        R"({"login": {"username": "demo", "password": "demo", "disconnect_same_user": true, "lang": "tr"}})";
    // The base URL already ends in a slash, so the path is added without one. lastRequest below
    // takes the path with its slash.
    const std::string reply = postRequestGetResult(server.baseUrl() + "sis/json", login);
    // rfind with position 0 tests for a prefix without searching further. The message text after
    // it is left open.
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
    // Four threads count here at once, so a plain int would be a data race.
    std::atomic<int> successes{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
      workers.emplace_back([&] {
        for (int i = 0; i < 10; ++i) {
          try {
            // A reply with another code is not counted either, so the total covers wrong answers
            // as well as failed exchanges.
            if (postRequestGetResult(server.baseUrl() + "sis/json", login).rfind("{\"code\": \"200\"", 0) == 0)
              ++successes;
          } catch (const WsFailure &) {
          }
        }
      });
    // The workers use the server, the login and the counter by reference. They must be joined
    // before these go out of scope, and before the counter is read.
    for (auto &worker : workers)
      worker.join();
    // Four threads with ten calls each. A WsFailure is swallowed in the thread, since an exception
    // leaving it would end the program, and shows up here as a total below 40.
    QCOMPARE(successes.load(), 40);
  }
};

QTEST_GUILESS_MAIN(TransportTest)
#include "test_transport.moc"
