// The TLS files of the transport options: checked before an https exchange, of no concern to http.
#include "common/failure.h"
#include "tests/support/core/rawserver.h"
#include "wsclient/transport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// A folder of small files is made once and shared by both tests, which hand paths in it to the
// transport options. Over https a bad path must fail with its own message; over http the same kind
// of options must not matter.
class TransportTlsFilesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  // An https address where nobody listens: the files are checked before any connection is tried.
  const std::string closedHttps = "https://127.0.0.1:1/sis/json";

  // The name need not exist: yok.pem and yok.key are never created, and their paths serve as the
  // missing files.
  std::string file(const char *name) const { return dir.filePath(name).toStdString(); }

private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    // One header line is enough content, for the key files too, since the rows below expect
    // failures about paths, permissions and a missing partner, not about contents.
    for (const char *name : {"ca.pem", "client.pem", "client.key", "locked.key"}) {
      QFile out(dir.filePath(name));
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("-----BEGIN CERTIFICATE-----\n");
    }
    // Permissions go last: without the write bit the file could not be opened for writing above.
    QFile::setPermissions(dir.filePath("locked.key"), QFile::Permissions());
  }

  // An empty cell leaves its option unset. DIR in an expected text stands for the temporary
  // folder, whose path is known only at run time.
  void filesAreCheckedFirst_data() {
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("certFile");
    QTest::addColumn<QString>("keyFile");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("turkish");
    QTest::newRow("authority file missing")
        << "yok.pem"
        << ""
        << ""
        << "The authority file \"DIR/yok.pem\" (--cacert, or the setting sertifikayetkilisi) does not exist"
        << "Sertifika yetkilisi dosyası \"DIR/yok.pem\" bulunamadı";
    // The name . resolves to the temporary folder itself, so the path exists but is no file.
    QTest::newRow("authority file is a folder")
        << "."
        << ""
        << ""
        << "(--cacert, or the setting sertifikayetkilisi) is a folder, not a file"
        << "bir klasör, dosya değil";
    QTest::newRow("client certificate missing")
        << "ca.pem"
        << "yok.pem"
        << "client.key"
        << "The client certificate \"DIR/yok.pem\" (--cert, or the setting istemcisertifikasi) does not exist"
        << "İstemci sertifikası dosyası \"DIR/yok.pem\" bulunamadı";
    QTest::newRow("client key missing")
        << ""
        << "client.pem"
        << "yok.key"
        << "The client key \"DIR/yok.key\" (--key, or the setting istemcianahtari) does not exist"
        << "İstemci anahtarı dosyası \"DIR/yok.key\" bulunamadı";
    QTest::newRow("client key unreadable") << ""
                                           << "client.pem"
                                           << "locked.key"
                                           << "(--key, or the setting istemcianahtari) cannot be opened for reading"
                                           << "okunamadı; dosyanın izinlerini kontrol edin";
    QTest::newRow("client key without its certificate")
        << ""
        << ""
        << "client.key"
        << "The client key \"DIR/client.key\" (--key, or the setting istemcianahtari) is given without its "
           "certificate; give the certificate too (--cert, or the setting istemcisertifikasi)"
        << "sertifikası seçilmemiş";
  }
  void filesAreCheckedFirst() {
    QFETCH(QString, caFile);
    QFETCH(QString, certFile);
    QFETCH(QString, keyFile);
    QFETCH(QString, expected);
    QFETCH(QString, turkish);
    if (keyFile == "locked.key" && ::geteuid() == 0)
      QSKIP("the superuser reads every file");
    // An empty name must stay empty; joined to the folder it would become the folder's own path
    // and set an option the row leaves out.
    auto inDir = [&](const QString &name) { return name.isEmpty() ? std::string() : file(qPrintable(name)); };
    TransportOptions options;
    options.caFile = inDir(caFile);
    options.clientCertFile = inDir(certFile);
    options.clientKeyFile = inDir(keyFile);
    // Both stay empty when nothing is thrown, and the checks at the end then fail, as no expected
    // text is empty.
    QString text, userText;
    try {
      postRequestGetReply(closedHttps, "{}", options);
    } catch (const WsFailure &e) {
      text = QString::fromUtf8(e.what());
      userText = QString::fromStdString(e.userText());
    }
    expected.replace("DIR", dir.path());
    turkish.replace("DIR", dir.path());
    QVERIFY2(text.contains(expected), qPrintable(text));
    QVERIFY2(userText.contains(turkish), qPrintable(userText));
  }

  // Plain http reads none of them, so that settings made for one https server do not stop the others.
  void httpIgnoresThem() {
    RawServer server([](const RawRequest &) { return RawReply{RawServer::reply(200, "OK", "{}")}; });
    TransportOptions options;
    // Over https either option would fail: yok.pem does not exist, and client.key comes without a
    // certificate.
    options.caFile = file("yok.pem");
    options.clientKeyFile = file("client.key");
    QCOMPARE(postRequestGetResult(server.url("/sis/json"), "{}", options), std::string("{}"));
  }
};

QTEST_GUILESS_MAIN(TransportTlsFilesTest)
#include "test_transport_tlsfiles.moc"
