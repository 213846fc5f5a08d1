// Two spellings of one server's address are the same server; other servers are not.
#include "profiles/profile.h"
#include "profiles/serveraddress.h"

#include <QtTest>

class TestServerAddress : public QObject {
  Q_OBJECT
private slots:
  void sameServer_data();
  void sameServer();
  void liveProfileOfAnAddress();
};

void TestServerAddress::sameServer_data() {
  QTest::addColumn<QString>("a");
  QTest::addColumn<QString>("b");
  QTest::addColumn<bool>("same");
  const QString live = "http://127.0.0.1:8080/";
  QTest::newRow("as written") << live << live << true;
  QTest::newRow("LOCALHOST") << live << "http://LOCALHOST:8080/" << true;
  QTest::newRow("scheme in capitals") << live << "HTTP://127.0.0.1:8080/" << true;
  QTest::newRow("no trailing slash") << live << "http://127.0.0.1:8080" << true;
  QTest::newRow("blanks around") << live << "  http://localhost:8080/ " << true;
  QTest::newRow("::1") << live << "http://[::1]:8080/" << true;
  QTest::newRow("::1 without brackets") << "http://127.0.0.1/"
                                        << "http://::1/" << true;
  QTest::newRow("::1 written out") << live << "http://[0:0:0:0:0:0:0:1]:8080/" << true;
  QTest::newRow("IPv4 in IPv6") << live << "http://[::ffff:127.0.0.1]:8080/" << true;
  QTest::newRow("short IPv4") << live << "http://127.1:8080/" << true;
  QTest::newRow("IPv4 as one number") << live << "http://2130706433:8080/" << true;
  QTest::newRow("localhost with a dot") << live << "http://localhost.:8080/" << true;
  QTest::newRow("port with zeros") << live << "http://localhost:08080/" << true;
  QTest::newRow("user and password") << live << "http://demo:gizli@localhost:8080/" << true;
  QTest::newRow("default port of http") << "http://erp.example.com/ws/"
                                        << "http://ERP.Example.COM:80/ws" << true;
  QTest::newRow("default port of https") << "https://erp.example.com/"
                                         << "https://erp.example.com:443/" << true;
  QTest::newRow("other port") << live << "http://127.0.0.1:8081/" << false;
  QTest::newRow("other scheme") << live << "https://127.0.0.1:8080/" << false;
  QTest::newRow("80 is not https's default") << "https://erp.example.com/"
                                             << "https://erp.example.com:80/" << false;
  QTest::newRow("other host") << live << "http://10.0.0.1:8080/" << false;
  QTest::newRow("other path") << "http://erp.example.com/canli/"
                              << "http://erp.example.com/test/" << false;
  QTest::newRow("path keeps its case") << "http://erp.example.com/WS/"
                                       << "http://erp.example.com/ws/" << false;
  QTest::newRow("empty is no server") << ""
                                      << "" << false;
}

void TestServerAddress::sameServer() {
  QFETCH(QString, a);
  QFETCH(QString, b);
  QFETCH(bool, same);
  QCOMPARE(sameServerAddress(a.toStdString(), b.toStdString()), same);
  QCOMPARE(sameServerAddress(b.toStdString(), a.toStdString()), same);
}

void TestServerAddress::liveProfileOfAnAddress() {
  Profile test, live;
  test.name = "test";
  test.address = "http://127.0.0.1:9000/";
  live.name = "canlı";
  live.address = "http://127.0.0.1:8080/";
  live.live = true;
  const std::vector<Profile> profiles{test, live};
  const Profile *found = liveProfileAt(profiles, "http://LOCALHOST:8080");
  QVERIFY(found != nullptr);
  QCOMPARE(found->name, std::string("canlı"));
  QCOMPARE(liveProfileAt(profiles, "http://localhost:9000/"), nullptr); // a test server's
  QCOMPARE(liveProfileAt(profiles, ""), nullptr);
}

QTEST_GUILESS_MAIN(TestServerAddress)
#include "test_serveraddress.moc"
