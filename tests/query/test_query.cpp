#include "query/queryrun.h"
#include "values/replyreader.h"

#include <QTest>
#include <thread>

namespace {

// A listing reply: three cards, Turkish texts, a float, and a card without a city.
const char *const kCards = R"({"code": "200", "msg": "", "result": [
  {"kod": "C001", "unvan": "Çağrı Işık", "sehir": "Ankara", "bakiye": 10},
  {"kod": "C002", "unvan": "Ömer Şen", "sehir": "İzmir", "bakiye": 20.5},
  {"kod": "C003", "unvan": "Gül Ünal", "sehir": "Ankara", "bakiye": -3}]})";

QueryOutcome query(const QByteArray &program, const QByteArray &json, const QueryLimits &limits = {}) {
  const std::string_view bytes(json.data(), json.size());
  return runQuery(std::string_view(program.data(), program.size()), bytes, readJsonReply(bytes), limits);
}

} // namespace

Q_DECLARE_METATYPE(QueryStatus)

class TestQuery : public QObject {
  Q_OBJECT

private slots:
  void programs_data();
  void programs();

  void bigIntegers_data();
  void bigIntegers();

  void endlessPrograms_data();
  void endlessPrograms();
  void cancel();
  void loneSurrogates();
  void sessionRunsOneProgramAfterAnother();
};

#ifndef Q_MOC_RUN
void TestQuery::programs_data() {
  QTest::addColumn<QByteArray>("program");
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<QueryStatus>("status");
  QTest::addColumn<QByteArray>("laidOut");
  QTest::addColumn<QByteArray>("message"); // a part of it

  const QByteArray cards(kCards);
  QTest::newRow("identity keeps the reply layout")
      << QByteArray(".") << QByteArray(R"({"msg": "", "code": "200"})") << QueryStatus::Ok
      << QByteArray("{'code': '200', 'msg': ''}") << QByteArray();
  QTest::newRow("path") << QByteArray(".result[1].kod") << cards << QueryStatus::Ok << QByteArray("'C002'")
                        << QByteArray();
  QTest::newRow("select, each result on its own line")
      << QByteArray(R"(.result[] | select(.sehir == "Ankara") | {kod, bakiye})") << cards << QueryStatus::Ok
      << QByteArray("{'bakiye': 10, 'kod': 'C001'}\n{'bakiye': -3, 'kod': 'C003'}") << QByteArray();
  QTest::newRow("map") << QByteArray(".result | map(.bakiye)") << cards << QueryStatus::Ok
                       << QByteArray("[10, 20.5, -3]") << QByteArray();
  QTest::newRow("keys") << QByteArray(".result[0] | keys") << cards << QueryStatus::Ok
                        << QByteArray("['bakiye', 'kod', 'sehir', 'unvan']") << QByteArray();
  QTest::newRow("length counts code points")
      << QByteArray(".result | length, (.[0].unvan | length)") << QByteArray(R"({"result": [{"unvan": "Çağrı Işık"}]})")
      << QueryStatus::Ok << QByteArray("1\n10") << QByteArray();
  QTest::newRow("Turkish texts, sort") << QByteArray("[.result[].unvan] | sort") << cards << QueryStatus::Ok
                                       << QByteArray("['Gül Ünal', 'Çağrı Işık', 'Ömer Şen']") << QByteArray();
  QTest::newRow("Turkish text in the program")
      << QByteArray(R"([.result[] | select(.sehir == "İzmir") | .unvan])") << cards << QueryStatus::Ok
      << QByteArray("['Ömer Şen']") << QByteArray();
  QTest::newRow("no results") << QByteArray("empty") << cards << QueryStatus::Ok << QByteArray() << QByteArray();
  QTest::newRow("a whole float comes back whole, as in jq")
      << QByteArray(".g, .f") << QByteArray(R"({"g": 10.0, "f": 0.1})") << QueryStatus::Ok << QByteArray("10\n0.1")
      << QByteArray();
  QTest::newRow("long results are broken at 80 columns")
      << QByteArray("[.result[] | .unvan, .kod, .sehir]") << cards << QueryStatus::Ok
      << QByteArray("['Çağrı Işık',\n 'C001',\n 'Ankara',\n 'Ömer Şen',\n 'C002',\n 'İzmir',\n 'Gül Ünal',\n 'C003',\n "
                    "'Ankara']")
      << QByteArray();
  QTest::newRow("does not compile") << QByteArray(".result[") << cards << QueryStatus::CompileError << QByteArray()
                                    << QByteArray("syntax error");
  QTest::newRow("unknown function") << QByteArray("nosuchfunction") << cards << QueryStatus::CompileError
                                    << QByteArray() << QByteArray("nosuchfunction/0 is not defined");
  QTest::newRow("runtime error") << QByteArray(".result[0].kod + 1") << cards << QueryStatus::RuntimeError
                                 << QByteArray() << QByteArray("cannot be added");
  QTest::newRow("jq's message shortened inside a letter stays UTF-8")
      << QByteArray(R"("ğğğğğğğğğğ" + 1)") << cards << QueryStatus::RuntimeError << QByteArray()
      << QByteArray("cannot be added");
  QTest::newRow("results before a runtime error are kept")
      << QByteArray(R"(1, error("dur"), 2)") << cards << QueryStatus::RuntimeError << QByteArray("1")
      << QByteArray("dur");
  QTest::newRow("halt_error") << QByteArray(R"("bitti\n" | halt_error)") << cards << QueryStatus::RuntimeError
                              << QByteArray() << QByteArray("bitti");
  QTest::newRow("halt ends quietly") << QByteArray("1, halt, 2") << cards << QueryStatus::Ok << QByteArray("1")
                                     << QByteArray();
  QTest::newRow("NaN and infinities of the reply")
      << QByteArray(".b, .c") << QByteArray(R"({"a": NaN, "b": 1, "c": Infinity})") << QueryStatus::Ok
      << QByteArray("1\ninf") << QByteArray();
  QTest::newRow("UTF-16 reply") << QByteArray(".a") << QByteArray("\xFF\xFE{\0\"\0a\0\"\0:\0 \0\x31\0}\0", 18)
                                << QueryStatus::Ok << QByteArray("1") << QByteArray();
  // Texts handed to jq rewritten (here for the NaN) and texts jq gives back keep every character.
  QTest::newRow("control characters of a rewritten reply reach jq")
      << QByteArray("(.t | explode), (keys | map(explode))")
      << QByteArray(R"({"a": NaN, "t": "x\n\t\r\u0001\u001f\"\\/y", "k\u0002\n": 1})") << QueryStatus::Ok
      << QByteArray("[120, 10, 9, 13, 1, 31, 34, 92, 47, 121]\n[[97], [107, 2, 10], [116]]") << QByteArray();
  QTest::newRow("control characters of results come back")
      << QByteArray(R"("a\n\t\r\u0001\u001f\"\\b" | ., explode, {(.): 1})") << cards << QueryStatus::Ok
      << QByteArray(R"('a\n\t\r\x01\x1f"\\b')"
                    "\n[97, 10, 9, 13, 1, 31, 34, 92, 98]\n"
                    R"({'a\n\t\r\x01\x1f"\\b': 1})")
      << QByteArray();
}

void TestQuery::programs() {
  QFETCH(QByteArray, program);
  QFETCH(QByteArray, reply);
  QFETCH(QueryStatus, status);
  QFETCH(QByteArray, laidOut);
  QFETCH(QByteArray, message);
  const QueryOutcome outcome = query(program, reply);
  QCOMPARE(QByteArray::fromStdString(layOutResults(outcome.results)), laidOut);
  QVERIFY2(outcome.message.find(message.toStdString()) != std::string::npos, outcome.message.c_str());
  QVERIFY(outcome.message.find('\n') == std::string::npos);
  const QByteArray bytes = QByteArray::fromStdString(outcome.message);
  QCOMPARE(QString::fromUtf8(bytes).toUtf8(), bytes); // well-formed
  QCOMPARE(outcome.status, status);
}

void TestQuery::bigIntegers_data() {
  QTest::addColumn<QByteArray>("program");
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<QByteArray>("laidOut");
  QTest::addColumn<int>("restored");
  QTest::addColumn<int>("unsure"); // ambiguous or inexact

  QTest::newRow("2^53 - 1 and 2^53 are exact anyway")
      << QByteArray(".a, .b") << QByteArray(R"({"a": 9007199254740991, "b": 9007199254740992})")
      << QByteArray("9007199254740991\n9007199254740992") << 1 << 0;
  QTest::newRow("2^53 + 1 comes back exact")
      << QByteArray(".id") << QByteArray(R"({"id": 9007199254740993})") << QByteArray("9007199254740993") << 1 << 0;
  QTest::newRow("negative, inside a selection")
      << QByteArray(".r[] | select(.k == \"x\") | .id")
      << QByteArray(R"({"r": [{"k": "x", "id": -9007199254740995}, {"k": "y", "id": 1}]})")
      << QByteArray("-9007199254740995") << 1 << 0;
  QTest::newRow("beyond 64 bits") << QByteArray("[.x]") << QByteArray(R"({"x": 123456789012345678901234567890})")
                                  << QByteArray("[123456789012345678901234567890]") << 1 << 0;
  QTest::newRow("beyond the largest double") << QByteArray(".x") << QByteArray("{\"x\": 1" + QByteArray(400, '0') + "}")
                                             << QByteArray("1" + QByteArray(400, '0')) << 1 << 0;
  QTest::newRow("two integers share a double: jq's value, noted")
      << QByteArray(".a") << QByteArray(R"({"a": 9007199254740993, "b": 9007199254740992})")
      << QByteArray("9007199254740992") << 0 << 1;
  QTest::newRow("computed beyond 2^53: noted") << QByteArray(".id * 2") << QByteArray(R"({"id": 9007199254740993})")
                                               << QByteArray("18014398509481984") << 0 << 1;
  QTest::newRow("a float of the reply stays a float")
      << QByteArray(".f") << QByteArray(R"({"f": 1e20})") << QByteArray("1e+20") << 0 << 0;
}

void TestQuery::bigIntegers() {
  QFETCH(QByteArray, program);
  QFETCH(QByteArray, reply);
  QFETCH(QByteArray, laidOut);
  QFETCH(int, restored);
  QFETCH(int, unsure);
  const QueryOutcome outcome = query(program, reply);
  QCOMPARE(outcome.status, QueryStatus::Ok);
  QCOMPARE(QByteArray::fromStdString(layOutResults(outcome.results)), laidOut);
  QCOMPARE(int(outcome.numbers.restored), restored);
  QCOMPARE(int(outcome.numbers.ambiguous + outcome.numbers.inexact), unsure);
  QCOMPARE(queryNumberNote(outcome).empty(), unsure == 0);
}

void TestQuery::endlessPrograms_data() {
  QTest::addColumn<QByteArray>("program");
  QTest::addColumn<int>("memoryMb");
  QTest::addColumn<int>("outputMb");
  QTest::addColumn<QueryStatus>("status");
  QTest::newRow("never yields: time limit")
      << QByteArray("[repeat(.)] | length") << 2048 << 512 << QueryStatus::TimedOut;
  QTest::newRow("endless loop: time limit")
      << QByteArray("last(range(infinite))") << 2048 << 512 << QueryStatus::TimedOut;
  QTest::newRow("grows: memory limit") << QByteArray("reduce range(40) as $i (\"x\"; . + .) | length") << 64 << 512
                                       << QueryStatus::OutOfMemory;
  QTest::newRow("endless stream: output limit") << QByteArray("repeat(.)") << 2048 << 1 << QueryStatus::TooMuchOutput;
}

void TestQuery::endlessPrograms() {
  QFETCH(QByteArray, program);
  QFETCH(int, memoryMb);
  QFETCH(int, outputMb);
  QFETCH(QueryStatus, status);
  QueryLimits limits;
  limits.time = std::chrono::milliseconds(1500);
  limits.memoryBytes = std::size_t(memoryMb) << 20;
  limits.outputBytes = std::size_t(outputMb) << 20;
  const QueryOutcome outcome = query(program, kCards, limits);
  QCOMPARE(outcome.status, status);
  QVERIFY(!queryFailureUserText(outcome).empty());
}

void TestQuery::cancel() {
  std::atomic<bool> cancelled = false;
  std::thread canceller([&cancelled] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancelled = true;
  });
  const QByteArray json(kCards);
  const std::string_view bytes(json.data(), json.size());
  QueryLimits limits;
  limits.time = std::chrono::minutes(5);
  const QueryOutcome outcome = runQuery("[repeat(.)]", bytes, readJsonReply(bytes), limits, &cancelled);
  canceller.join();
  QCOMPARE(outcome.status, QueryStatus::Cancelled);
}

void TestQuery::loneSurrogates() {
  const QueryOutcome outcome = query(".a", R"({"a": "x\ud800y"})");
  QCOMPARE(outcome.status, QueryStatus::Ok);
  QVERIFY(outcome.loneSurrogates);
  QVERIFY(!queryNumberNote(outcome).empty());
}

// jq reads the reply once per session; an error leaves the child for the next program, a stop ends
// it and the next program starts a new one.
void TestQuery::sessionRunsOneProgramAfterAnother() {
  const QByteArray json(kCards);
  const std::string_view bytes(json.data(), json.size());
  const WsValue reply = readJsonReply(bytes);
  QuerySession session(bytes, reply);
  session.start();
  QueryLimits shortLimit;
  shortLimit.time = std::chrono::milliseconds(500);
  const struct {
    const char *program;
    QueryStatus status;
    const char *laidOut;
  } steps[] = {
      {".result | length", QueryStatus::Ok, "3"},
      {".result[", QueryStatus::CompileError, ""},
      {".result[0].kod + 1", QueryStatus::RuntimeError, ""},
      {".result[2].kod", QueryStatus::Ok, "'C003'"},
      {"[repeat(.)]", QueryStatus::TimedOut, ""},
      {".result[0].unvan", QueryStatus::Ok, "'Çağrı Işık'"},
  };
  for (const auto &step : steps) {
    const QueryOutcome outcome = session.run(step.program, shortLimit);
    QCOMPARE(outcome.status, step.status);
    QCOMPARE(layOutResults(outcome.results), std::string(step.laidOut));
  }
}
#endif

QTEST_APPLESS_MAIN(TestQuery)
#include "test_query.moc"
