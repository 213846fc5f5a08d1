// Programs that reach beyond the reply: modules from the disk, jq's callbacks, the environment, core
// dumps, memory, and replies too long for libjq. Each runs in the query's child as the window and
// orvws run it; the sanitizer build runs them too.
#include "query/childseal.h"
#include "query/jqmodules.h"
#include "query/queryrun.h"
#include "values/replyreader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QueryStatus)

namespace {

QueryOutcome query(const QByteArray &program, const QByteArray &json, const QueryLimits &limits = {}) {
  const std::string_view bytes(json.data(), json.size());
  return runQuery(std::string_view(program.data(), program.size()), bytes, readJsonReply(bytes), limits);
}

// A reply whose texts, freed while jq reads it (each key comes twice, the second value replaces the
// first), leave "ABCDEFGH…" in blocks of the size of jq's state, which jq_init takes without clearing:
// a callback left unset is then called at 0x4847464544434241.
QByteArray replyOfFreedTexts() {
  const QByteArray text = QByteArray("ABCDEFGH").repeated(26);
  QByteArray json = "{";
  for (int i = 0; i < 40; ++i)
    json += (i ? ", " : "") + QByteArray("\"k%1\": \"").replace("%1", QByteArray::number(i)) + text + "\", \"k" +
            QByteArray::number(i) + "\": 0";
  return json + "}";
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The query children of this thread, as the system lists them.
QList<int> childrenOfThisThread() {
  QList<int> pids;
  const std::string text = readFile("/proc/self/task/" + std::to_string(::gettid()) + "/children");
  for (const QByteArray &pid : QByteArray::fromStdString(text).split(' '))
    if (!pid.trimmed().isEmpty())
      pids << pid.trimmed().toInt();
  return pids;
}

} // namespace

class TestQueryHostile : public QObject {
  Q_OBJECT

private slots:
  void modulesRecognised_data();
  void modulesRecognised();
  void modulesNeverRead_data();
  void modulesNeverRead();
  void compiledInAChild();

  void callbackBuiltins_data();
  void callbackBuiltins();

  void environmentNotSeen();
  void childSealed();

  void memoryLimitEndsCleanly_data();
  void memoryLimitEndsCleanly();
  void memoryLimitHoldsOverFreedHeap();
  void replyTooLongForJq_data();
  void replyTooLongForJq();
};

#ifndef Q_MOC_RUN
void TestQueryHostile::modulesRecognised_data() {
  QTest::addColumn<QByteArray>("program");
  QTest::addColumn<bool>("names");
  QTest::newRow("import as a name") << QByteArray(R"(import "a" as a; a::f)") << true;
  QTest::newRow("import as data") << QByteArray(R"(import "a" as $a; $a)") << true;
  QTest::newRow("include") << QByteArray(R"(include "x"; .)") << true;
  QTest::newRow("with a search path") << QByteArray(R"(include "x" {search: "/tmp"}; .)") << true;
  QTest::newRow("after the module directive") << QByteArray(R"(module {a: 1}; import "b" as b; .)") << true;
  QTest::newRow("after a comment line") << QByteArray("# notes\ninclude \"x\"; .") << true;
  QTest::newRow("no blank before the path") << QByteArray(R"(include"x";.)") << true;
  QTest::newRow("a format before the path") << QByteArray(R"(include @text "x"; .)") << true;
  QTest::newRow("after a string ending in a backslash") << QByteArray(R"("\\" as $s | include "x"; .)") << true;
  QTest::newRow("after a number and dots") << QByteArray(R"(1..import "a" as a; .)") << true;
  QTest::newRow("inside an interpolation") << QByteArray(R"jq("\(include "x"; .)")jq") << true;
  QTest::newRow("a key before it does not hide it") << QByteArray(R"({import: 1} | include "x"; .)") << true;

  QTest::newRow("in a text") << QByteArray(R"("import \"a\" as a; ." | length)") << false;
  QTest::newRow("in an interpolated text") << QByteArray(R"jq("\("include") \(.a)")jq") << false;
  QTest::newRow("in a comment") << QByteArray("# import \"a\" as a;\n.") << false;
  QTest::newRow("a field") << QByteArray(".import, .include, .a.import") << false;
  QTest::newRow("an object key") << QByteArray("{import: 1, include : .include}") << false;
  QTest::newRow("an object pattern") << QByteArray(". as {import: $i} | $i") << false;
  QTest::newRow("a longer name") << QByteArray("imports, include_all, a::import, import::a") << false;
  QTest::newRow("a format") << QByteArray("@import") << false;
  QTest::newRow("a string key") << QByteArray(R"(.["import"])") << false;
  QTest::newRow("after the program's end (jq stops at NUL)") << QByteArray(".") + '\0' + "include \"x\"; ." << false;
}

void TestQueryHostile::modulesRecognised() {
  QFETCH(QByteArray, program);
  QFETCH(bool, names);
  QCOMPARE(programNamesModules(std::string_view(program.data(), program.size())), names);
}

// Whatever the module is, jq is not asked to read it: a FIFO would block the compile past the time
// limit, a module beside it would be read and run.
void TestQueryHostile::modulesNeverRead_data() {
  QTest::addColumn<QString>("program"); // %1: a folder holding m.jq (a module) and f.jq (a FIFO)
  QTest::newRow("a module on the disk") << QStringLiteral(R"(include "m" {search: "%1"}; f)");
  QTest::newRow("a FIFO as a module") << QStringLiteral(R"(import "f" as f {search: "%1"}; .)");
  QTest::newRow("a FIFO as data") << QStringLiteral(R"(import "f" as $f {search: "%1"}; $f)");
  QTest::newRow("the library path") << QStringLiteral(R"(import "m" as m; m::f # %1)");
}

void TestQueryHostile::modulesNeverRead() {
  QFETCH(QString, program);
  QTemporaryDir folder;
  QFile module(folder.filePath("m.jq"));
  QVERIFY(module.open(QIODevice::WriteOnly));
  module.write("def f: \"read from the disk\";\n");
  module.close();
  QCOMPARE(::mkfifo(QFile::encodeName(folder.filePath("f.jq")).constData(), 0600), 0);
  QVERIFY(::symlink("f.jq", QFile::encodeName(folder.filePath("f.json")).constData()) == 0);
  QueryLimits limits;
  limits.time = std::chrono::seconds(3);
  const QueryOutcome outcome = query(program.arg(folder.path()).toUtf8(), "{}", limits);
  QCOMPARE(outcome.status, QueryStatus::ModulesRefused);
  QVERIFY(outcome.results.empty());
  QVERIFY2(outcome.message.find("modules are not supported") != std::string::npos, outcome.message.c_str());
  QCOMPARE(QString::fromStdString(queryFailureUserText(outcome)),
           QStringLiteral("Modüller desteklenmiyor: import ve include kullanılamaz."));
}

// The check that orvws makes before its work compiles in a child too: the caller survives jq's
// assertion on the library path it never sets, and runs nothing of the program.
void TestQueryHostile::compiledInAChild() {
  QCOMPARE(compileQuery(R"(import "a" as a; .)").status, QueryStatus::ModulesRefused);
  QCOMPARE(compileQuery(".result | length").status, QueryStatus::Ok);
  QCOMPARE(compileQuery("[repeat(.)]").status, QueryStatus::Ok); // compiled, never run
  const QueryOutcome error = compileQuery(".result[");
  QCOMPARE(error.status, QueryStatus::CompileError);
  QVERIFY2(error.message.find("syntax error") != std::string::npos, error.message.c_str());
}

// Every builtin of libjq 1.6 that calls back into its caller or reads the state jq_init leaves.
void TestQueryHostile::callbackBuiltins_data() {
  QTest::addColumn<QByteArray>("program");
  QTest::addColumn<QueryStatus>("status");
  QTest::addColumn<QByteArray>("laidOut");
  QTest::addColumn<QByteArray>("message"); // a part of it
  QTest::newRow("debug writes nothing, passes its input")
      << QByteArray("debug | length") << QueryStatus::Ok << QByteArray("40") << QByteArray();
  QTest::newRow("debug inside a stream") << QByteArray("[.k0, .k1 | debug]") << QueryStatus::Ok << QByteArray("[0, 0]")
                                         << QByteArray();
  QTest::newRow("input: there is none") << QByteArray("input") << QueryStatus::RuntimeError << QByteArray()
                                        << QByteArray("break");
  QTest::newRow("input caught") << QByteArray("try input catch .") << QueryStatus::Ok << QByteArray("'break'")
                                << QByteArray();
  QTest::newRow("inputs: none") << QByteArray("[inputs]") << QueryStatus::Ok << QByteArray("[]") << QByteArray();
  QTest::newRow("inputs after results") << QByteArray("1, first(inputs), 2") << QueryStatus::Ok << QByteArray("1\n2")
                                        << QByteArray();
  QTest::newRow("input_filename") << QByteArray("input_filename") << QueryStatus::Ok << QByteArray("None")
                                  << QByteArray();
  QTest::newRow("input_line_number") << QByteArray("input_line_number") << QueryStatus::RuntimeError << QByteArray()
                                     << QByteArray("Unknown input line number");
  QTest::newRow("$__loc__") << QByteArray("$__loc__") << QueryStatus::Ok
                            << QByteArray("{'file': '<top-level>', 'line': 1}") << QByteArray();
  QTest::newRow("get_search_list: no library path")
      << QByteArray("get_search_list") << QueryStatus::Ok << QByteArray("[]") << QByteArray();
  QTest::newRow("the origins: none") << QByteArray("[get_prog_origin, get_jq_origin]") << QueryStatus::Ok
                                     << QByteArray("[]") << QByteArray();
  QTest::newRow("modulemeta reads no module") << QByteArray(R"("m" | modulemeta)") << QueryStatus::RuntimeError
                                              << QByteArray() << QByteArray("module not found: m");
  QTest::newRow("stderr goes nowhere") << QByteArray("stderr | length") << QueryStatus::Ok << QByteArray("40")
                                       << QByteArray();
  QTest::newRow("halt") << QByteArray("1, halt, 2") << QueryStatus::Ok << QByteArray("1") << QByteArray();
  QTest::newRow("halt_error") << QByteArray(R"("dur" | halt_error(1))") << QueryStatus::RuntimeError << QByteArray()
                              << QByteArray("dur");
  QTest::newRow("env and $ENV") << QByteArray("[env, $ENV]") << QueryStatus::Ok << QByteArray("[{}, {}]")
                                << QByteArray();
  QTest::newRow("time, with no TZ") << QByteArray("0 | todate, (gmtime | mktime), (localtime | type)")
                                    << QueryStatus::Ok << QByteArray("'1970-01-01T00:00:00Z'\n0\n'array'")
                                    << QByteArray();
}

void TestQueryHostile::callbackBuiltins() {
  QFETCH(QByteArray, program);
  QFETCH(QueryStatus, status);
  QFETCH(QByteArray, laidOut);
  QFETCH(QByteArray, message);
  static const QByteArray reply = replyOfFreedTexts();
  const QueryOutcome outcome = query(program, reply);
  QVERIFY2(outcome.status == status, queryFailureText(outcome).c_str());
  QCOMPARE(QByteArray::fromStdString(layOutResults(outcome.results)), laidOut);
  QVERIFY2(outcome.message.find(message.toStdString()) != std::string::npos, outcome.message.c_str());
}

// The variable is set in the environment the test was started with (see CMakeLists.txt), as
// --password-env finds the password.
void TestQueryHostile::environmentNotSeen() {
  QVERIFY(std::getenv("ORVWS_TEST_SECRET"));
  qputenv("ORVWS_TEST_KEY", "set while running");
  const QueryOutcome outcome = query("env.ORVWS_TEST_SECRET, $ENV.ORVWS_TEST_SECRET, env.ORVWS_TEST_KEY, "
                                     "($ENV | length), ([env[]] | length)",
                                     "{}");
  QCOMPARE(outcome.status, QueryStatus::Ok);
  QCOMPARE(layOutResults(outcome.results), std::string("None\nNone\nNone\n0\n0"));
}

// The running child holds no environment (its text wiped where the system put it) and may leave no
// core; the seal also makes it not dumpable, seen from inside a process that sealed itself (root, who
// runs these tests, may read any process whatever its dumpable flag).
void TestQueryHostile::childSealed() {
  const char *secret = std::getenv("ORVWS_TEST_SECRET");
  QVERIFY(secret);
  const QByteArray json("{}");
  const WsValue tree = readJsonReply(std::string_view(json.data(), json.size()));
  QuerySession session(std::string_view(json.data(), json.size()), tree);
  QCOMPARE(session.run(".").status, QueryStatus::Ok); // the child is sealed and waits for the next program
  const QList<int> children = childrenOfThisThread();
  QCOMPARE(children.size(), 1);
  const std::string proc = "/proc/" + std::to_string(children.front());
  const std::string environment = readFile(proc + "/environ");
  QVERIFY2(environment.find("ORVWS_TEST_SECRET") == std::string::npos, environment.c_str());
  QVERIFY2(environment.find(secret) == std::string::npos, environment.c_str());
  const std::string limits = readFile(proc + "/limits");
  const std::size_t core = limits.find("Max core file size");
  QVERIFY(core != std::string::npos);
  QVERIFY2(limits.substr(core, limits.find('\n', core) - core).find(" 0 ") != std::string::npos, limits.c_str());

  const pid_t pid = ::fork();
  if (pid == 0) {
    sealQueryChild();
    rlimit coreLimit{};
    ::getrlimit(RLIMIT_CORE, &coreLimit);
    const bool wiped = secret[0] == '\0';
    const bool sealed = ::prctl(PR_GET_DUMPABLE) == 0 && coreLimit.rlim_cur == 0 && coreLimit.rlim_max == 0 &&
                        !std::getenv("ORVWS_TEST_SECRET") && !std::getenv("PATH") && wiped;
    _exit(sealed ? 0 : 1);
  }
  int status = 0;
  QCOMPARE(::waitpid(pid, &status, 0), pid);
  QVERIFY(WIFEXITED(status));
  QCOMPARE(WEXITSTATUS(status), 0);
  QCOMPARE(std::getenv("ORVWS_TEST_SECRET"), secret); // the caller keeps its own
}

// The tool's heap holds free blocks that the query's child inherits mapped: jq reuses them without
// growing its address space. The limit counts them all the same.
void TestQueryHostile::memoryLimitHoldsOverFreedHeap() {
  constexpr std::size_t block = 32 << 10, blocks = 6144; // 192 MiB, each block kept apart by a live one
  std::vector<void *> freed, kept;
  for (std::size_t i = 0; i < blocks; ++i) {
    void *b = std::malloc(block);
    std::memset(b, 1, block); // used, as a reply read and let go of would be
    freed.push_back(b);
    kept.push_back(std::malloc(32));
  }
  for (void *b : freed)
    std::free(b);
  QueryLimits limits;
  limits.memoryBytes = 48 << 20;
  // About 70 MB in small blocks, which the free blocks of the heap can hold.
  const QueryOutcome outcome = query("[range(200000) | tostring * 50] | length", "{}", limits);
  for (void *b : kept)
    std::free(b);
  QVERIFY2(outcome.status == QueryStatus::OutOfMemory, queryFailureText(outcome).c_str());
  QCOMPARE(queryFailureUserText(outcome), std::string("Sorgu bellek sınırını aştı ve durduruldu."));
}

// Reaching the limit while jq reads the reply is said as such, not as the crash of the child: by the
// address space (a text of 40 MB, whose buffer jq doubles from 12.6 to 25 MB, both held while it is
// copied, then to 50 MB, beyond the limit of 44 MB before it is touched) or by the resident memory
// (many small values).
void TestQueryHostile::memoryLimitEndsCleanly_data() {
  QTest::addColumn<QByteArray>("reply");
  QTest::newRow("a long text") << "[\"" + QByteArray(40 << 20, 'x') + "\"]";
  QByteArray records = "[";
  for (int i = 0; i < 200000; ++i)
    records += (i ? ",{\"kod\":\"" : "{\"kod\":\"") + QByteArray::number(i) + "\",\"ad\":\"Çağrı Işık\"}";
  QTest::newRow("many records") << records + "]";
}

void TestQueryHostile::memoryLimitEndsCleanly() {
  QFETCH(QByteArray, reply);
  QueryLimits limits;
  limits.memoryBytes = 44 << 20;
  const QueryOutcome outcome = query("length", reply, limits);
  QVERIFY2(outcome.status == QueryStatus::OutOfMemory, queryFailureText(outcome).c_str());
}

void TestQueryHostile::replyTooLongForJq_data() {
  QTest::addColumn<qulonglong>("size");
  QTest::newRow("2 GiB: jq's length would be negative") << (qulonglong(1) << 31);
  QTest::newRow("4 GiB and 2 bytes: jq would read 2 bytes") << (qulonglong(1) << 32) + 2;
}

// A reply beyond what libjq takes is refused, without reading it: the bytes are zero pages of a
// reservation after "{}".
void TestQueryHostile::replyTooLongForJq() {
  QFETCH(qulonglong, size);
  void *map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  QVERIFY(map != MAP_FAILED);
  std::memcpy(map, "{}", 2);
  const WsValue tree = readJsonReply("{}");
  QueryOutcome outcome;
  {
    QuerySession session(std::string_view(static_cast<const char *>(map), size), tree);
    session.start();
    outcome = session.run(".");
  }
  ::munmap(map, size);
  QVERIFY2(outcome.status == QueryStatus::ReplyTooLarge, queryFailureText(outcome).c_str());
  QVERIFY(outcome.results.empty());
  QCOMPARE(queryFailureUserText(outcome), std::string("Yanıt jq için fazla büyük: jq en çok 2 GiB okuyabilir."));
}
#endif

QTEST_APPLESS_MAIN(TestQueryHostile)
#include "test_query_hostile.moc"
