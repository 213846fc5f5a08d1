// Redirects through the HTTP transport: repeated as GET, refused where they would repeat the request,
// limited in number, and without a usable Location.
#include "tests/support/core/rawserver.h"
#include "tests/transport/transportchecks.h"
#include "wsclient/transport.h"

#include <QTest>

// Checks how the transport follows redirects, using a RawServer that records the requests it
// receives. The first group looks at the second request itself: its method, its target, and the
// headers kept or dropped. The others mainly count requests, which shows whether the transport
// stopped before or after contacting the next address. failureOf() returns an empty text when the
// call succeeds, so one helper serves both outcomes in redirectLimits().
class TransportRedirectsTest : public QObject {
  Q_OBJECT

private slots:
  void redirectsAreRepeatedAsGet_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("location");
    // A path with a leading slash replaces the whole path, while json2 in the next row replaces
    // just the last part: /kaynak/json becomes /kaynak/json2. PORT in the third row is a
    // placeholder filled in when the server answers.
    QTest::newRow("301 absolute path") << 301 << "/hedef/json";
    QTest::newRow("302 relative") << 302 << "json2";
    QTest::newRow("303 full address") << 303 << "http://127.0.0.1:PORT/hedef/json";
  }

  void redirectsAreRepeatedAsGet() {
    QFETCH(int, status);
    QFETCH(QString, location);
    // The port is known only once the server exists, yet the handler needs it. It is captured by
    // reference and assigned below, before the first request is sent.
    quint16 port = 0;
    RawServer server([&](const RawRequest &r) {
      if (r.target == "/kaynak/json")
        return RawReply{RawServer::reply(
            status, "Moved", "", {{"Location", location.replace("PORT", QString::number(port)).toStdString()}})};
      // Echoes the target, so the result proves which address produced it.
      return RawReply{RawServer::reply(200, "OK", "hedef:" + r.target)};
    });
    port = server.port();
    const std::string result = postRequestGetResult(server.url("/kaynak/json"), secretBody);
    const auto requests = server.requests();
    // A mismatch leaves the test here, so requests[1] below is not read out of range.
    QCOMPARE(requests.size(), size_t(2));
    QCOMPARE(requests[0].method, std::string("POST"));
    const RawRequest &second = requests[1];
    QCOMPARE(second.method, std::string("GET"));
    QCOMPARE(result, "hedef:" + second.target);
    QCOMPARE(second.target, std::string(status == 302 ? "/kaynak/json2" : "/hedef/json"));
    // The repeated GET has no body, so the headers that describe one must be gone too, while the
    // general headers checked after them must still be sent.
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
    // 307 and 308 ask for the same method and body again, which would submit the request twice.
    // The transport must stop after one request.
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
    // Ten redirects plus the first request make 11. With eleven, the reply from /10 is the
    // redirect too many, so /11 is never asked and the count is 11 again.
    QTest::newRow("ten in a row") << "chain10" << 11 << true;
    QTest::newRow("eleven in a row") << "chain11" << 11 << false;
    // Repeated addresses stop earlier than a long chain: after 4 requests to one address, or 8
    // shared between two, which is again 4 for each.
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
        // The target carries the step: "/3" gives 3 and leads to "/4", until the step equals chain
        // and the server answers 200.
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
    // The transport must not leave HTTP because a server tells it to: the call fails after one
    // request.
    QTest::newRow("unknown scheme") << Headers{{"Location", "ftp://127.0.0.1/x"}};
  }

  void redirectWithoutUsableLocation() {
    QFETCH(Headers, headers);
    RawServer server(fixed(RawServer::reply(301, "Moved Permanently", "", headers)));
    CHECK_FAILURE(failureOf(server.url("/scf/json")));
    QCOMPARE(server.requests().size(), size_t(1));
  }
};

QTEST_GUILESS_MAIN(TransportRedirectsTest)
#include "test_transport_redirects.moc"
