// The demo web service under abuse: bodies past the limit, slow clients, heavy filters, and the secrets
// in the requests it records.
#include "common/failure.h"
#include "tests/demoserver/rawconnection.h"
#include "tests/support/core/demoserverprocess.h"
#include "tests/support/core/endlessgzip.h"
#include "wsclient/transport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

Q_DECLARE_METATYPE(std::string)

using namespace std::chrono_literals;

namespace {

QJsonObject envelope(const std::string &reply) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
}

// The body of a raw HTTP reply, after its head.
std::string replyBody(const std::string &reply) {
  const size_t head = reply.find("\r\n\r\n");
  return head == std::string::npos ? std::string() : reply.substr(head + 4);
}

std::string chunk(const std::string &data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

constexpr size_t kMiB = 1024 * 1024;

// Clients that each send the start of a request and then one more header line every half second,
// faster than any single read times out, until they are destroyed. Each trickles from the moment it is
// connected, so that none falls silent while the others connect.
class SlowClients {
public:
  SlowClients(uint16_t port, int count) : connections(static_cast<size_t>(count)) {
    trickle = std::thread([this] {
      while (!done) {
        for (int step = 0; step < 5 && !done; ++step)
          std::this_thread::sleep_for(100ms);
        for (int i = 0; i < connected; ++i)
          connections[static_cast<size_t>(i)]->send("X-Slow: 1\r\n");
      }
    });
    for (auto &connection : connections) {
      connection = std::make_unique<RawConnection>(port);
      if (!connection->send("POST /sis/json HTTP/1.1\r\nHost: 127.0.0.1\r\n"))
        break;
      ++connected;
    }
  }
  ~SlowClients() {
    done = true;
    trickle.join();
  }
  SlowClients(const SlowClients &) = delete;
  SlowClients &operator=(const SlowClients &) = delete;

  bool allConnected() const { return connected == static_cast<int>(connections.size()); }
  const std::vector<std::unique_ptr<RawConnection>> &all() const { return connections; }

private:
  std::vector<std::unique_ptr<RawConnection>> connections;
  std::atomic<int> connected{0};
  std::atomic<bool> done{false};
  std::thread trickle;
};

} // namespace

class DemoServerAbuseTest : public QObject {
  Q_OBJECT

  DemoServerProcess server;

  // A listing of scf_carikart_listele or scf_stokkart_listele with these arguments; a reply that takes
  // long fails like a server that never answers.
  QJsonObject listing(const std::string &service, const QJsonObject &arguments) {
    const QJsonObject request{{"session_id", QString::fromStdString(server.login())},
                              {QString::fromStdString(service), arguments}};
    TransportOptions options;
    options.idleTimeoutMs = 5000;
    try {
      return envelope(postRequestGetResult(
          server.baseUrl() + "scf/json", QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString(), options));
    } catch (const WsFailure &failure) {
      return QJsonObject{{"code", "no reply"}, {"msg", failure.what()}};
    }
  }

private slots:
  void initTestCase() { QVERIFY2(server.start(), qPrintable(server.errorText())); }

  void oversizedBodiesAreRefusedUnread_data() {
    QTest::addColumn<std::string>("head");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<QString>("status");
    const std::string post = "POST /sis/json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    // Announced past the limit: the reply comes without the body being sent at all.
    QTest::newRow("Content-Length of 300 MB") << post + "Content-Length: 300000000\r\n\r\n"
                                              << std::string("{") << "413";
    QTest::newRow("Content-Length past 64 bits") << post + "Content-Length: 99999999999999999999999\r\n\r\n"
                                                 << std::string("{") << "413";
    std::string chunked;
    for (int i = 0; i < 17; ++i)
      chunked += chunk(std::string(kMiB, ' '));
    QTest::newRow("chunked, 17 MiB") << post + "Transfer-Encoding: chunked\r\n\r\n" << chunked << "413";
    // Small as it travels, past the limit once unpacked.
    const EndlessGzip gzip = endlessGzip();
    std::string packed = gzip.head;
    for (int i = 0; i < 63; ++i)
      packed += gzip.block;
    QTest::newRow("gzip, 64 MiB unpacked")
        << post + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(packed.size()) + "\r\n\r\n"
        << packed << "413";
    QTest::newRow("PUT, chunked") << std::string("PUT /sis/json HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                 "Transfer-Encoding: chunked\r\n\r\n")
                                  << chunked << "405";
  }
  void oversizedBodiesAreRefusedUnread() {
    QFETCH(std::string, head);
    QFETCH(std::string, body);
    QFETCH(QString, status);
    RawConnection connection(server.port());
    QVERIFY(connection.connected());
    QVERIFY(connection.send(head));
    connection.send(body); // the server may stop taking it once it has refused
    bool closed = false;
    const std::string reply = connection.readUntilClosed(10s, &closed);
    QVERIFY2(reply.rfind("HTTP/1.1 " + status.toStdString() + " ", 0) == 0, reply.substr(0, 200).c_str());
    const QJsonObject refusal = envelope(replyBody(reply));
    QCOMPARE(refusal.value("code").toString(), status);
    QVERIFY(!refusal.value("msg").toString().isEmpty());
    QVERIFY2(closed, "the connection stays open with the body unread");
    QVERIFY(!server.login().empty());
  }

  void bodyAtTheLimitIsRead() {
    // 16 MiB exactly, in one piece and in chunks: read, and answered by the service.
    std::string body = "{\"login\": {\"username\": \"demo\", \"password\": \"demo\", \"pad\": \"";
    body += std::string(16 * kMiB - body.size() - 3, 'a') + "\"}}";
    QCOMPARE(body.size(), 16 * kMiB);
    QCOMPARE(envelope(postRequestGetResult(server.baseUrl() + "sis/json", body)).value("code").toString(),
             QString("200"));
    RawConnection connection(server.port());
    QVERIFY(connection.send("POST /sis/json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n" +
                            chunk(body.substr(0, 8 * kMiB)) + chunk(body.substr(8 * kMiB)) + "0\r\n\r\n"));
    const std::string reply = connection.readUntilClosed(10s);
    QVERIFY2(reply.rfind("HTTP/1.1 200 ", 0) == 0, reply.substr(0, 200).c_str());
    QCOMPARE(envelope(replyBody(reply)).value("code").toString(), QString("200"));
  }

  void slowClientsDoNotHoldTheServer() {
    // More slow clients than a fixed pool of workers would have: a normal request is still answered.
    const SlowClients slow(server.port(), 80);
    QVERIFY(slow.allConnected());
    TransportOptions options;
    options.idleTimeoutMs = 5000;
    std::string reply;
    try {
      reply = postRequestGetResult(server.baseUrl() + "sis/json",
                                   R"({"login": {"username": "demo", "password": "demo"}})", options);
    } catch (const WsFailure &failure) {
      reply = failure.what();
    }
    QVERIFY2(envelope(reply).value("code").toString() == "200", reply.c_str());
    // And each slow one is let go once its time for a request is over.
    const auto until = std::chrono::steady_clock::now() + 30s;
    for (const auto &connection : slow.all()) {
      bool closed = false;
      connection->readUntilClosed(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()), &closed);
      QVERIFY2(closed, "a client that never ends its request keeps its connection");
    }
  }

  void connectionsPastTheLimitAreRefused() {
    // The server serves 128 connections at once; once it serves as many, one more is told so at once
    // rather than kept waiting.
    {
      std::vector<std::unique_ptr<SlowClients>> slow;
      slow.push_back(std::make_unique<SlowClients>(server.port(), 128));
      QVERIFY(slow.back()->allConnected());
      bool refused = false;
      std::string reply;
      for (const auto until = std::chrono::steady_clock::now() + 10s;
           !refused && std::chrono::steady_clock::now() < until;) {
        RawConnection another(server.port());
        another.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        reply = another.readUntilClosed(2s);
        refused = reply.rfind("HTTP/1.1 503 ", 0) == 0 && envelope(replyBody(reply)).value("code").toString() == "503";
        // Served: connections of the tests before were still closing when the slow ones came. A few more
        // take their places.
        if (!refused)
          slow.push_back(std::make_unique<SlowClients>(server.port(), 4));
      }
      QVERIFY2(refused, reply.substr(0, 100).c_str());
    }
    // Their connections closed, it serves again.
    QTRY_VERIFY_WITH_TIMEOUT(!server.login().empty(), 5000);
  }

  void heavyFiltersAreAnsweredOrRefused_data() {
    QTest::addColumn<std::string>("service");
    QTest::addColumn<QJsonObject>("arguments");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("firstCodes"); // of the answer, or words of the refusal
    // Codes that no record has, then three that records have: each record is looked up among them all.
    QJsonArray tenThousand;
    for (int i = 1; i <= 9997; ++i)
      tenThousand.append(QString("X%1").arg(i, 6, 10, QLatin1Char('0')));
    for (const char *code : {"C000010", "C000020", "C000030"})
      tenThousand.append(code);
    auto in = [](const QString &field, const QJsonArray &values) {
      return QJsonObject{{"field", field}, {"operator", "in"}, {"value", values}};
    };
    QTest::newRow("in, 10,000 values") << std::string("scf_carikart_listele")
                                       << QJsonObject{{"filters", QJsonArray{in("kodu", tenThousand)}}, {"limit", 3}}
                                       << "200" << QStringList{"C000010", "C000020", "C000030"};
    QJsonArray tooMany = tenThousand;
    tooMany.append("C000001");
    QTest::newRow("in, 10,001 values") << std::string("scf_carikart_listele")
                                       << QJsonObject{{"filters", QJsonArray{in("kodu", tooMany)}}} << "400"
                                       << QStringList{"in", "10000", "10001"};
    QJsonArray manyFilters;
    for (int i = 0; i < 101; ++i)
      manyFilters.append(QJsonObject{{"field", "kodu"}, {"operator", "like"}, {"value", "%"}});
    QTest::newRow("101 filters") << std::string("scf_carikart_listele") << QJsonObject{{"filters", manyFilters}}
                                 << "400" << QStringList{"100", "filtre"};
  }
  void heavyFiltersAreAnsweredOrRefused() {
    QFETCH(std::string, service);
    QFETCH(QJsonObject, arguments);
    QFETCH(QString, code);
    QFETCH(QStringList, firstCodes);
    const QJsonObject reply = listing(service, arguments);
    QVERIFY2(reply.value("code").toString() == code, qPrintable(reply.value("msg").toString()));
    if (code != "200") {
      for (const QString &word : firstCodes)
        QVERIFY2(reply.value("msg").toString().contains(word), qPrintable(reply.value("msg").toString()));
      return;
    }
    QStringList found;
    for (const auto &record : reply.value("result").toArray())
      found << record.toObject().value("kodu").toString();
    QCOMPARE(found, firstCodes);
  }

  void inFilterMatchesByKind() {
    // Numbers by value, texts by text: the stock's VAT rates 1 and 10, and no record for the text "10".
    const QJsonObject reply = listing(
        "scf_stokkart_listele",
        QJsonObject{{"filters", QJsonArray{QJsonObject{
                                    {"field", "kdv"}, {"operator", "in"}, {"value", QJsonArray{1, 10.0, "20"}}}}},
                    {"limit", 200}});
    QCOMPARE(reply.value("code").toString(), QString("200"));
    QSet<double> rates;
    for (const auto &record : reply.value("result").toArray())
      rates.insert(record.toObject().value("kdv").toDouble());
    QCOMPARE(rates, (QSet<double>{1, 10}));
  }

  void recordedSecretsAreMasked_data() {
    QTest::addColumn<std::string>("body");
    QTest::addColumn<std::string>("recorded");
    QTest::newRow("escaped key") << std::string(R"({"login": {"username": "demo", "pass\u0077ord": "gizli"}})")
                                 << std::string(R"({"login": {"username": "demo", "pass\u0077ord": "***"}})");
    QTest::newRow("upper case") << std::string(R"({"PassWord" : "gizli", "n": 1})")
                                << std::string(R"({"PassWord" : "***", "n": 1})");
    QTest::newRow("parola") << std::string(R"({"PAROLA": "gizli"})") << std::string(R"({"PAROLA": "***"})");
    QTest::newRow("şifre, sifre, ŞİFRE") << std::string(R"({"şifre": "a", "sifre": "b", "ŞİFRE": "c", "SIFRE": "d"})")
                                         << std::string(
                                                R"({"şifre": "***", "sifre": "***", "ŞİFRE": "***", "SIFRE": "***"})");
    QTest::newRow("şifre escaped") << std::string(R"({"\u015fifre": "gizli"})")
                                   << std::string(R"({"\u015fifre": "***"})");
    QTest::newRow("API key of the login")
        << std::string(
               R"({"login": {"username": "demo", "password": "demo", "lang": "tr", "params": {"apikey": "K-1"}}})")
        << std::string(
               R"({"login": {"username": "demo", "password": "***", "lang": "tr", "params": {"apikey": "***"}}})");
    QTest::newRow("API key, other case, in a list") << std::string(R"([{"ApiKey": "K-1"}, {"apiKEY": "K-2"}])")
                                                    << std::string(R"([{"ApiKey": "***"}, {"apiKEY": "***"}])");
    QTest::newRow("values that are no text")
        << std::string("{\"password\": 1234, \"parola\": {\"a\": [\"b\", \"}\"]}, \"x\": 1}")
        << std::string(R"({"password": "***", "parola": "***", "x": 1})");
    QTest::newRow("lenient words") << std::string(R"({"password": True, "yok": None})")
                                   << std::string(R"({"password": "***", "yok": None})");
    QTest::newRow("the names as values stay") << std::string(R"({"not": "password", "liste": ["apikey", "şifre"]})")
                                              << std::string(R"({"not": "password", "liste": ["apikey", "şifre"]})");
    QTest::newRow("not JSON, a name escaped: not recorded")
        << std::string("{\"pass\\u0077ord\": \"gizli\", ") << std::string();
    QTest::newRow("not JSON, ŞİFRE: not recorded") << std::string("ŞİFRE = gizli") << std::string();
    // A sample's text that does not read as notation reaches the server as it is: kept for the tests.
    QTest::newRow("not JSON, no secret's name: as it came")
        << std::string("{\"a\": 1}\nEOT;\necho 1;") << std::string("{\"a\": 1}\nEOT;\necho 1;");
  }
  void recordedSecretsAreMasked() {
    QFETCH(std::string, body);
    QFETCH(std::string, recorded);
    postRequestGetResult(server.baseUrl() + "sis/json", body);
    QCOMPARE(server.lastRequest("/sis/json"), recorded);
  }
};

QTEST_GUILESS_MAIN(DemoServerAbuseTest)
#include "test_demoserver_abuse.moc"
