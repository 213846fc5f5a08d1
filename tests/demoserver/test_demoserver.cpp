// The demo web service: every shipped template answers, sessions, listings, archive and documentation.
#include "common/failure.h"
#include "tests/demoserver/rawconnection.h"
#include "tests/support/core/demoserverprocess.h"
#include "wsclient/transport.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <curl/curl.h>
#include <zip.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

// Drives a running demo server process over HTTP and checks its replies. The helpers come first:
// one parses a JSON reply, one fetches a page or the archive, one unpacks the archive in memory
// and one fills placeholders. The test class starts one shared server before its tests, and the
// tests that need other options, environment or recording start a server of their own. Data rows
// reach a test through a _data function and QFETCH, which needs std::string as a metatype, hence
// the declaration here.
Q_DECLARE_METATYPE(std::string)

namespace {

// With the variable unset this becomes "/json_files"; the count check on the templates is what
// turns a wrong directory into a failure.
QString catalogueDir() { return qEnvironmentVariable("ORVWS_SOURCE_DIR") + "/json_files"; }

// A reply that does not parse gives a warning with its first 200 bytes and an empty object. Its
// "code" then reads as an empty string, so a comparison with "200" fails instead of crashing.
QJsonObject envelope(const std::string &reply) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(reply), &error);
  if (error.error != QJsonParseError::NoError)
    qWarning() << "reply is not JSON:" << error.errorString() << QByteArray::fromStdString(reply.substr(0, 200));
  return document.object();
}

// Returns the HTTP status and the body. The status stays 0 when the transfer itself fails, so a
// caller that compares it with 200 catches both cases.
std::pair<long, std::string> httpGet(const std::string &url) {
  std::string body;
  CURL *curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // curl_easy_setopt is variadic and takes a plain C function pointer; the unary plus converts the
  // captureless lambda to one.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char *data, size_t size, size_t count, void *out) {
        static_cast<std::string *>(out)->append(data, size * count);
        // Must be the full number of bytes handed in: libcurl takes a smaller count as a write
        // error and aborts the transfer.
        return size * count;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK)
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return {status, body};
}

// Maps each entry's path to its unpacked content, sorted by path. Bytes that cannot be opened as a
// zip give an empty map.
std::map<std::string, std::string> unzip(const std::string &bytes) {
  std::map<std::string, std::string> entries;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller: libzip reads straight from `bytes`, which must live
  // until the archive is closed.
  zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    // A failed open leaves the source with the caller, so it is freed here. After a successful
    // open the archive owns it and zip_close releases it.
    zip_source_free(source);
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    std::string content(stat.size, '\0');
    zip_file_t *file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_fread(file, content.data(), stat.size);
    zip_fclose(file);
    entries[stat.name] = content;
  }
  zip_close(archive);
  return entries;
}

// `from` must not be empty: an empty text is found at every position, and the loop would not end.
std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
  // Steps over the text just put in, so a replacement that contains `from` is not replaced again.
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, all against the one `server`.
// Sessions on it outlive a test function, so each test logs in for itself rather than relying on
// an id from an earlier one.
class DemoServerTest : public QObject {
  Q_OBJECT

  DemoServerProcess server;

  // `module` is the first part of the path, so "scf" goes to scf/json under the base URL. A
  // WsFailure from the transport is not caught here and leaves the test function.
  QJsonObject post(const std::string &module, const std::string &body) {
    return envelope(postRequestGetResult(server.baseUrl() + module + "/json", body));
  }
  // Logs in anew on each call. A refused login gives an empty id, and the warning explains the
  // failures that follow from it.
  std::string session() {
    const std::string id = server.login();
    if (id.empty())
      qWarning() << "login refused";
    return id;
  }
  // The module is the first three letters of the service: "scf_carikart_listele" is posted to
  // "scf". `arguments` goes into the request as it is, so it must be JSON text already.
  QJsonObject listing(const std::string &service, const std::string &arguments) {
    return post(service.substr(0, 3), "{\"session_id\": \"" + session() +
                                          "\", \"firma_kodu\": 1, \"donem_kodu\": 1, \"" + service +
                                          "\": " + arguments + "}");
  }

private slots:
  // When this fails, Qt Test runs none of the other test functions, so they may rely on a running
  // server.
  void initTestCase() { QVERIFY2(server.start(), qPrintable(server.errorText())); }

  void everyShippedTemplateAnswers_data() {
    QTest::addColumn<QString>("relativePath");
    QDirIterator it(catalogueDir(), {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
      const QString file = it.next();
      // The relative path names the row and also carries the module: the test takes its first
      // three letters, as "sis" from "sis/sis_genel/login.json".
      const QString relative = QDir(catalogueDir()).relativeFilePath(file);
      QTest::newRow(qPrintable(relative)) << relative;
      ++count;
    }
    // A missing or empty directory yields no rows at all; without this check the test would have
    // nothing to run and report no failure.
    QVERIFY2(count >= 15, "the shipped catalogue holds fewer than 15 templates");
  }
  void everyShippedTemplateAnswers() {
    QFETCH(QString, relativePath);
    QFile file(catalogueDir() + "/" + relativePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    std::string body = file.readAll().toStdString();
    // The placeholders are replaced as text before any parsing, since a template need not be valid
    // JSON until they are filled.
    body = replaceAll(body, "{session_id}", session());
    body = replaceAll(body, "{firma_kodu}", "1");
    body = replaceAll(body, "{donem_kodu}", "1");
    // Tells a broken template, or a placeholder not filled above, apart from a refusal by the
    // server.
    QVERIFY2(QJsonDocument::fromJson(QByteArray::fromStdString(body)).isObject(), "filled template is not JSON");
    const QJsonObject reply = post(relativePath.left(3).toStdString(), body);
    QVERIFY2(reply.value("code").toString() == "200", qPrintable(reply.value("msg").toString()));
    QVERIFY(reply.contains("msg"));
    QVERIFY(reply.contains("result"));
    // Found by the text of the request: a template that calls a listing service must bring back at
    // least one record, not just a success code.
    if (body.find("_listele") != std::string::npos) {
      QVERIFY(reply.value("result").isArray());
      QVERIFY(!reply.value("result").toArray().isEmpty());
    }
  }

  // Each row has one thing wrong with it. SID stands where a valid session belongs, so that those
  // rows are refused for their own fault and not for the session.
  void refusals_data() {
    QTest::addColumn<std::string>("module");
    QTest::addColumn<std::string>("body");
    QTest::newRow("wrong password") << std::string("sis")
                                    << std::string(R"({"login": {"username": "demo", "password": "yanlis"}})");
    QTest::newRow("wrong user") << std::string("sis")
                                << std::string(R"({"login": {"username": "ali", "password": "demo"}})");
    QTest::newRow("password missing") << std::string("sis") << std::string(R"({"login": {"username": "demo"}})");
    QTest::newRow("logout of an unknown session")
        << std::string("sis") << std::string(R"({"logout": {"session_id": "0123"}})");
    QTest::newRow("logout without session") << std::string("sis") << std::string(R"({"logout": {"session_id": null}})");
    QTest::newRow("unknown session") << std::string("scf")
                                     << std::string(R"({"session_id": "abc", "scf_stokkart_listele": {}})");
    QTest::newRow("no session") << std::string("scf") << std::string(R"({"scf_stokkart_listele": {}})");
    QTest::newRow("unknown service") << std::string("scf") << std::string(R"({"session_id": "SID", "scf_yok": {}})");
    // The session is valid, and sis_versiyon is answered under "sis" in the tests below; only the
    // module it is sent to is wrong.
    QTest::newRow("service of another module")
        << std::string("scf") << std::string(R"({"session_id": "SID", "sis_versiyon": {}})");
    QTest::newRow("no service") << std::string("scf") << std::string(R"({"session_id": "SID"})");
    QTest::newRow("not JSON") << std::string("scf") << std::string("{session_id: 1");
    QTest::newRow("unknown filter field")
        << std::string("scf")
        << std::string(R"({"session_id": "SID", "scf_stokkart_listele": {"filters": [{"field": "yok", "value": 1}]}})");
    QTest::newRow("negative limit") << std::string("scf")
                                    << std::string(R"({"session_id": "SID", "scf_stokkart_listele": {"limit": -1}})");
  }
  void refusals() {
    QFETCH(std::string, module);
    QFETCH(std::string, body);
    const QJsonObject reply = post(module, replaceAll(body, "SID", session()));
    // Rules out a reply that is no JSON or has no code: its code would read as an empty string,
    // which also differs from "200".
    QVERIFY(reply.value("code").isString());
    QVERIFY(reply.value("code").toString() != "200");
    QVERIFY(!reply.value("msg").toString().isEmpty());
  }

  void sessionEndsWithLogout() {
    const std::string id = session();
    // The same bytes are sent before and after the logout, so only the state of the session can
    // change the answer.
    const std::string versiyon = "{\"session_id\": \"" + id + "\", \"sis_versiyon\": {}}";
    QCOMPARE(post("sis", versiyon).value("code").toString(), QString("200"));
    const QJsonObject out = post("sis", "{\"logout\": {\"session_id\": \"" + id + "\"}}");
    QCOMPARE(out.value("code").toString(), QString("200"));
    QVERIFY(post("sis", versiyon).value("code").toString() != "200");
    // The id is gone after the first logout, so a second one is refused like that of an unknown
    // session.
    QVERIFY(post("sis", "{\"logout\": {\"session_id\": \"" + id + "\"}}").value("code").toString() != "200");
  }

  void disconnectSameUserEndsEarlierSessions() {
    const std::string login =
        R"({"login": {"username": "demo", "password": "demo", "disconnect_same_user": DISCONNECT, "lang": "tr"}})";
    // A successful login carries the session id in "msg".
    const std::string first =
        post("sis", replaceAll(login, "DISCONNECT", "false")).value("msg").toString().toStdString();
    const std::string second =
        post("sis", replaceAll(login, "DISCONNECT", "false")).value("msg").toString().toStdString();
    // Without disconnect_same_user a second login opens a session beside the first instead of
    // handing out the same id.
    QVERIFY(!first.empty() && first != second);
    // Probes a session with a service that needs one and takes no arguments.
    auto alive = [&](const std::string &id) {
      return post("sis", "{\"session_id\": \"" + id + "\", \"sis_versiyon\": {}}").value("code").toString() == "200";
    };
    QVERIFY(alive(first));
    const std::string third =
        post("sis", replaceAll(login, "DISCONNECT", "true")).value("msg").toString().toStdString();
    QVERIFY(alive(third));
    QVERIFY(!alive(first));
    QVERIFY(!alive(second));
  }

  void credentialsFromOptionsAndEnvironment_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("options") << QStringList{"--user", "ali", "--password", "gizli"} << QStringList{};
    QTest::newRow("environment") << QStringList{} << QStringList{"ORVWS_DEMO_USER=ali", "ORVWS_DEMO_PASSWORD=gizli"};
    // User and password are settled separately: the user "ali" comes from the environment, while
    // the password "gizli" from the option beats "baska".
    QTest::newRow("options win") << QStringList{"--password", "gizli"}
                                 << QStringList{"ORVWS_DEMO_USER=ali", "ORVWS_DEMO_PASSWORD=baska"};
  }
  void credentialsFromOptionsAndEnvironment() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    DemoServerProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Variables set in the shell that runs the tests would otherwise reach the new server and
    // change which login it accepts.
    env.remove("ORVWS_DEMO_USER");
    env.remove("ORVWS_DEMO_PASSWORD");
    // Splits at the first '=' only, so a value may itself contain one.
    for (const QString &entry : environment)
      env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    other.setEnvironment(env);
    QVERIFY2(other.start(arguments), qPrintable(other.errorText()));
    QVERIFY(!other.login("ali", "gizli").empty());
    // The configured login replaces demo/demo rather than being added to it.
    QVERIFY(other.login("demo", "demo").empty());
  }

  void listingHonoursLimitAndOffset_data() {
    QTest::addColumn<std::string>("service");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<QString>("firstCode");
    // Codes count from 1 and offsets from 0, so offset 10 starts at C000011.
    QTest::newRow("cari window") << std::string("scf_carikart_listele") << 3 << 10 << 3 << "C000011";
    // A limit of 0 asks for no records; it does not mean "no limit". The first code is not
    // compared for an empty result.
    QTest::newRow("stok none") << std::string("scf_stokkart_listele") << 0 << 0 << 0 << "";
    // Only C099999 and C100000 lie past offset 99998, so two records come back although five were
    // asked for.
    QTest::newRow("past the end") << std::string("scf_carikart_listele") << 5 << 99998 << 2 << "C099999";
    QTest::newRow("all banks") << std::string("bcs_banka_listele") << 100 << 0 << 25 << "B01";
    QTest::newRow("a hundred thousand") << std::string("scf_stokkart_listele") << 100000 << 0 << 100000 << "S000001";
  }
  void listingHonoursLimitAndOffset() {
    QFETCH(std::string, service);
    QFETCH(int, limit);
    QFETCH(int, offset);
    QFETCH(int, expectedCount);
    QFETCH(QString, firstCode);
    const QJsonObject reply =
        listing(service, "{\"limit\": " + std::to_string(limit) + ", \"offset\": " + std::to_string(offset) + "}");
    QCOMPARE(reply.value("code").toString(), QString("200"));
    const QJsonArray result = reply.value("result").toArray();
    QCOMPARE(result.size(), expectedCount);
    if (!result.isEmpty())
      QCOMPARE(result.first().toObject().value("kodu").toString(), firstCode);
  }

  void recordsAreDeterministicAndPlausible() {
    const std::string body = R"({"limit": 200, "offset": 500})";
    const std::string id = session();
    const std::string request = "{\"session_id\": \"" + id + "\", \"scf_carikart_listele\": " + body + "}";
    const std::string first = postRequestGetResult(server.baseUrl() + "scf/json", request);
    // Compares the raw replies, so the order of fields and the number format must repeat too, not
    // just the values.
    QCOMPARE(postRequestGetResult(server.baseUrl() + "scf/json", request), first);
    for (const auto &value : envelope(first).value("result").toArray()) {
      const QJsonObject cari = value.toObject();
      for (const char *field : {"kodu", "unvan", "il", "bakiye", "aktif", "adresler"})
        QVERIFY2(cari.contains(field), field);
      QVERIFY(cari.value("bakiye").isDouble());
      QVERIFY(cari.value("aktif").isBool());
      QVERIFY(cari.value("adresler").toArray().size() <= 3);
    }
    const QJsonArray stok = listing("scf_stokkart_listele", "{\"limit\": 50}").value("result").toArray();
    for (const auto &value : stok)
      for (const char *field : {"kodu", "adi", "birim", "fiyat", "kdv", "miktar"})
        QVERIFY2(value.toObject().contains(field), field);
  }

  void filtersAndSorts() {
    const QJsonObject reply = listing(
        "scf_carikart_listele",
        R"({"filters": [{"field": "il", "operator": "=", "value": "Ankara"}], "sorts": [{"field": "bakiye", "order": "desc"}], "limit": 500})");
    const QJsonArray result = reply.value("result").toArray();
    // The full limit must come back; otherwise the loop below could pass on a short or empty list.
    QCOMPARE(result.size(), 500);
    // Starts far above the balances expected, so the first record passes. After that each balance
    // may equal the one before but not exceed it.
    double previous = 1e300;
    for (const auto &value : result) {
      QCOMPARE(value.toObject().value("il").toString(), QString("Ankara"));
      QVERIFY(value.toObject().value("bakiye").toDouble() <= previous);
      previous = value.toObject().value("bakiye").toDouble();
    }
  }

  void likePatterns_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("codes");
    // Long enough that a matcher which recurses or backtracks for each percent sign would overflow
    // its stack or not finish.
    const QString manyPercents(200000, QLatin1Char('%'));
    // An underscore stands for exactly one character, so B01 to B09 match. B10 does not, as its
    // second character is 1.
    QTest::newRow("underscore") << "like"
                                << "B0_" << QStringList{"B01", "B02", "B03", "B04", "B05", "B06", "B07", "B08", "B09"};
    QTest::newRow("leading percent") << "like"
                                     << "%1" << QStringList{"B01", "B11", "B21"};
    QTest::newRow("percent run inside") << "like"
                                        << "B%%5" << QStringList{"B05", "B15", "B25"};
    // The pattern needs two separate 2s. B02, B12 and B20 have one each, which leaves B22 among
    // the 25 banks.
    QTest::newRow("backtracking") << "like"
                                  << "%2%2%" << QStringList{"B22"};
    QTest::newRow("one character matches none") << "like"
                                                << "_" << QStringList{};
    QTest::newRow("case counts") << "like"
                                 << "b01" << QStringList{};
    QTest::newRow("ilike") << "ilike"
                           << "b01" << QStringList{"B01"};
    QTest::newRow("200,000 percent signs") << "like" << manyPercents + "5" << QStringList{"B05", "B15", "B25"};
    // Each replacement swaps one character for one, so the later positions stay valid. Four
    // underscores need at least four characters, and the bank codes have three, so none match.
    QTest::newRow("200,000 percent signs and underscores")
        << "like"
        << QString(manyPercents).replace(1, 1, "_").replace(3, 1, "_").replace(5, 1, "_").replace(199998, 1, "_")
        << QStringList{};
  }
  void likePatterns() {
    QFETCH(QString, op);
    QFETCH(QString, pattern);
    QFETCH(QStringList, codes);
    QJsonObject filter{{"field", "kodu"}, {"operator", op}, {"value", pattern}};
    // The limit lies above the 25 banks, so only the pattern decides what comes back.
    const QJsonObject arguments{{"filters", QJsonArray{filter}}, {"limit", 100}};
    const QJsonObject reply =
        listing("bcs_banka_listele", QJsonDocument(arguments).toJson(QJsonDocument::Compact).toStdString());
    QCOMPARE(reply.value("code").toString(), QString("200"));
    QStringList found;
    for (const auto &value : reply.value("result").toArray())
      found << value.toObject().value("kodu").toString();
    // Compares the order as well: the matches must come in ascending order of code without a sort
    // being asked for.
    QCOMPARE(found, codes);
  }

  void hugeLimitAndOffsetDoNotOverflow() {
    // The limit is the largest signed 64-bit number, so adding the offset to it would overflow. Of
    // 25 banks, offset 22 leaves B23, B24 and B25. Both numbers are sent as text.
    const QJsonObject reply = listing("bcs_banka_listele", R"({"limit": "9223372036854775807", "offset": "22"})");
    QCOMPARE(reply.value("code").toString(), QString("200"));
    const QJsonArray result = reply.value("result").toArray();
    QCOMPARE(result.size(), 3);
    QCOMPARE(result.first().toObject().value("kodu").toString(), QString("B23"));
    // Here they are JSON numbers: each still fits in 64 signed bits, but their sum, 1.84e19, does
    // not. The offset lies past the end, so the answer is an empty list and not an error.
    const QJsonObject numbers = listing("bcs_banka_listele", R"({"limit": 9.2e18, "offset": 9.2e18})");
    QCOMPARE(numbers.value("code").toString(), QString("200"));
    QCOMPARE(numbers.value("result").toArray().size(), 0);
  }

  void sessionIdsAreLongAndDistinct() {
    const std::string first = session();
    const std::string second = session();
    QCOMPARE(first.size(), size_t(32));
    QVERIFY(first != second);
    QVERIFY(first.find_first_not_of("0123456789abcdef") == std::string::npos);
  }

  void recordedRequestsAreMaskedAndBounded() {
    // The password holds escaped quotes, so masking must run to the real end of the string and not
    // stop at the first inner quote. The odd spacing around the colon must survive.
    post("sis", "{\"login\": {\"username\": \"demo\", \"password\" :\"gizli \\\"parola\\\"\", "
                "\"disconnect_same_user\": true}}");
    QCOMPARE(server.lastRequest("/sis/json"),
             std::string(R"({"login": {"username": "demo", "password" :"***", "disconnect_same_user": true}})"));
    // Just over 2 MiB, of which the record keeps the first 1 MiB, that is 1,048,576 bytes.
    const std::string big = "{\"session_id\": \"x\", \"pad\": \"" + std::string(2 * 1024 * 1024, 'a') + "\"}";
    post("bcs", big);
    QCOMPARE(server.lastRequest("/bcs/json"), big.substr(0, 1024 * 1024));
  }

  void noRecordingByDefault() {
    DemoServerProcess plain;
    // The shared server returns recorded requests without being asked to record, so the helper
    // switches recording on by itself; it has to be switched off before the start.
    plain.setRecordRequests(false);
    QVERIFY2(plain.start(), qPrintable(plain.errorText()));
    // Shows that the server answers a login, so the empty record below does not come from a server
    // that was never used.
    QVERIFY(!plain.login().empty());
    QVERIFY(plain.lastRequest("/sis/json").empty());
  }

  void slowClientsDoNotLockOthersOut() {
    // Ten clients that each trickle in one header line every 3 s, more than the library's default
    // worker count; a normal login must still be answered.
    std::vector<std::unique_ptr<RawConnection>> sockets;
    for (int i = 0; i < 10; ++i) {
      sockets.push_back(std::make_unique<RawConnection>(server.port()));
      QVERIFY(sockets.back()->send("POST /sis/json HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
      // Each round waits 30 times 100 ms, that is 3 s, and there are at most four. The short steps
      // let the thread notice `done` within about 100 ms.
      for (int round = 0; round < 4 && !done; ++round) {
        for (int step = 0; step < 30 && !done; ++step)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const auto &socket : sockets)
          socket->send("X-Slow: 1\r\n");
      }
    });
    TransportOptions options;
    options.idleTimeoutMs = 2500; // shorter than the trickle: a queued request would fail
    std::string reply;
    // An exception that left the function here would destroy a thread not yet joined, which ends
    // the whole program. The failure text becomes the reply instead and shows up in the message of
    // the last check.
    try {
      reply = postRequestGetResult(server.baseUrl() + "sis/json",
                                   R"({"login": {"username": "demo", "password": "demo"}})", options);
    } catch (const WsFailure &failure) {
      reply = failure.what();
    }
    // Stop and join before the check: QVERIFY2 returns from the function when it fails, and the
    // thread must be over by then.
    done = true;
    trickle.join();
    QVERIFY2(envelope(reply).value("code").toString() == "200", reply.c_str());
  }

  void archiveKeepsToItsCatalogue() {
    QTemporaryDir outside;
    QTemporaryDir catalogue;
    const QString secret = outside.filePath("secret.json");
    QFile file(secret);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"gizli\": 1}");
    file.close();
    QVERIFY(QDir(catalogue.path()).mkpath("sis/sis_genel"));
    QFile own(catalogue.filePath("sis/sis_genel/login.json"));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.write("{}");
    own.close();
    // Three links: to a file outside the catalogue, to a directory outside it, and to a file
    // within it. Only the last may appear in the archive.
    QVERIFY(QFile::link(secret, catalogue.filePath("sis/sis_genel/disari.json")));
    QVERIFY(QFile::link(outside.path(), catalogue.filePath("sis/klasor")));
    QVERIFY(QFile::link(catalogue.filePath("sis/sis_genel/login.json"), catalogue.filePath("sis/sis_genel/ic.json")));

    DemoServerProcess own_server;
    QVERIFY2(own_server.start({"--catalogue", catalogue.path()}), qPrintable(own_server.errorText()));
    const auto [status, bytes] = httpGet(own_server.baseUrl() + "json.zip");
    QCOMPARE(status, 200L);
    const auto entries = unzip(bytes);
    QStringList names;
    for (const auto &entry : entries)
      names << QString::fromStdString(entry.first);
    // The map is sorted by path, so the expected names are listed in that order, with ic.json
    // before login.json.
    QCOMPARE(names, (QStringList{"sis/sis_genel/ic.json", "sis/sis_genel/login.json"}));
  }

  void nonStandardWordsAreRead() {
    // NaN, Infinity, True and None are not JSON, and QJsonDocument could not write them, so the
    // body is put together as text.
    const QJsonObject reply =
        post("scf", "{\"session_id\": \"" + session() +
                        "\", \"firma_kodu\": NaN, \"donem_kodu\": -Infinity, \"scf_carikart_kaydet\": {\"kart\": "
                        "{\"kodu\": \"K1\", \"aktif\": True, \"not\": None, \"oran\": Infinity}}}");
    QCOMPARE(reply.value("code").toString(), QString("200"));
    QVERIFY(reply.value("result").toObject().value("key").isObject());
  }

  void lastRequestKeepsTheExactBytes() {
    // The two trailing spaces would be lost if the server recorded a parsed and rewritten form of
    // the body.
    const std::string body = "{\"session_id\": \"" + session() + "\", \"bcs_banka_listele\": {\"limit\": 1}}  ";
    post("bcs", body);
    QCOMPARE(server.lastRequest("/bcs/json"), body);
    // A path that was never requested gives an empty string.
    QVERIFY(server.lastRequest("/yok/json").empty());
  }

  void archiveHoldsTheCatalogue() {
    const auto [status, bytes] = httpGet(server.baseUrl() + "json.zip");
    QCOMPARE(status, 200L);
    const auto entries = unzip(bytes);
    QDirIterator it(catalogueDir(), QDir::Files, QDirIterator::Subdirectories);
    size_t files = 0;
    while (it.hasNext()) {
      const QString file = it.next();
      const std::string relative = QDir(catalogueDir()).relativeFilePath(file).toStdString();
      // Checked before at() below, which would throw for a missing entry.
      QVERIFY2(entries.count(relative), relative.c_str());
      QFile f(file);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QVERIFY(entries.at(relative) == f.readAll().toStdString());
      ++files;
    }
    // Each file on disk was found in the archive, so equal counts mean that it holds nothing else.
    QCOMPARE(entries.size(), files);
    // An empty catalogue and an empty archive would pass everything above; a known file rules that
    // out.
    QVERIFY(entries.count("sis/sis_genel/login.json"));
  }

  void documentationPages_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");
    QTest::newRow("start page") << "anasayfa"
                                << "doku.php?id=gelistirici:wsapi:scf";
    QTest::newRow("module page") << "scf"
                                 << "id=\"scf_fatura_ekle\"";
    QTest::newRow("variants on the service's section") << "scf"
                                                       << "scf_fatura_ekle@irsaliyeli.json";
    QTest::newRow("group page") << "scf_fatura_ekle"
                                << "scf_fatura_ekle@dovizli.json";
    // An unknown page still answers with status 200 and an HTML page, since the test expects that
    // status for every row.
    QTest::newRow("unknown page") << "olmayan"
                                  << "<html";
  }
  void documentationPages() {
    QFETCH(QString, page);
    QFETCH(QString, expected);
    const auto [status, html] = httpGet(server.baseUrl() + "doku.php?id=gelistirici:wsapi:" + page.toStdString());
    QCOMPARE(status, 200L);
    QVERIFY2(QString::fromStdString(html).contains(expected), html.c_str());
  }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(DemoServerTest)
#include "test_demoserver.moc"
