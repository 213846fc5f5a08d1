// Finding the interpreters and compilers of the sample languages.
#include "tests/samples/samplerunners.h"

#include <QDir>
#include <QHash>
#include <QStandardPaths>

namespace {
// Gives the full path from PATH, or an empty string when nothing matches; the code below takes the
// empty string to mean "not installed".
QString found(const QString &program) { return QStandardPaths::findExecutable(program); }

// Whether the program starts and runs the snippet given by its arguments (a version manager's
// stand-in may be found although it has no such version to hand over to).
bool works(const QString &program, const QStringList &arguments) {
  // The empty test comes first, so a program that was not found is never started.
  return !program.isEmpty() && runInFolder(QStringList{program} + arguments, QDir::tempPath()).exitCode == 0;
}

// Gives the first of the two names that can import urllib2. Python 3 has no such module, so a
// python2 that really starts Python 3 is passed over too. Empty when neither will do.
QString python2() {
  for (const QString &name : {QStringLiteral("python2"), QStringLiteral("python2.7")})
    if (works(found(name), {"-c", "import urllib2"}))
      return found(name);
  return {};
}

// The braces fill fileName, compile, run, check and missing in that order. A program that was not
// found leaves an empty first element in its command, so callers test missing before they use a
// command.
SampleRunner findRunner(const QString &language) {
  SampleRunner runner;
  if (language == QLatin1String("Python")) {
    const QString python = python2();
    runner = {QStringLiteral("sample.py"), {}, {python, "sample.py"}, {python, "-m", "py_compile", "sample.py"}, {}};
    if (python.isEmpty())
      runner.missing = QStringLiteral("python2 with urllib2 is not installed");
  } else if (language == QLatin1String("Python 3")) {
    const QString python = found("python3");
    runner = {QStringLiteral("sample.py"), {}, {python, "sample.py"}, {python, "-m", "py_compile", "sample.py"}, {}};
    if (python.isEmpty())
      runner.missing = QStringLiteral("python3 is not installed");
  } else if (language == QLatin1String("curl")) {
    const QString bash = found("bash");
    // bash -n parses the script without running it and needs no curl, yet a missing curl rules out
    // the whole language.
    runner = {QStringLiteral("sample.sh"), {}, {bash, "sample.sh"}, {bash, "-n", "sample.sh"}, {}};
    if (bash.isEmpty() || found("curl").isEmpty())
      runner.missing = QStringLiteral("bash or curl is not installed");
  } else if (language == QLatin1String("PHP")) {
    const QString php = found("php");
    runner = {QStringLiteral("sample.php"), {}, {php, "sample.php"}, {php, "-l", "sample.php"}, {}};
    if (php.isEmpty())
      runner.missing = QStringLiteral("php is not installed (Debian: php-cli, php-curl)");
    else if (!works(php, {"-r", "exit(function_exists('curl_init') ? 0 : 1);"}))
      runner.missing = QStringLiteral("php has no curl extension (Debian: php-curl)");
  } else if (language == QLatin1String("C#")) {
    // One command serves as compile and as check. It writes sample.exe, which run then hands to
    // mono, so both must run in the same folder, compile first.
    const QStringList compile{found("mcs"), "-out:sample.exe", "sample.cs"};
    runner = {QStringLiteral("sample.cs"), compile, {found("mono"), "sample.exe"}, compile, {}};
    if (runner.compile[0].isEmpty() || runner.run[0].isEmpty())
      runner.missing = QStringLiteral("mcs or mono is not installed (Debian: mono-mcs, mono-runtime)");
  } else if (language == QLatin1String("JavaScript")) {
    const QString node = found("node");
    runner = {QStringLiteral("sample.js"), {}, {node, "sample.js"}, {node, "--check", "sample.js"}, {}};
    if (node.isEmpty())
      runner.missing = QStringLiteral("node is not installed");
    else if (!works(node, {"-e", "process.exit(typeof fetch === 'function' ? 0 : 1)"}))
      runner.missing = QStringLiteral("node has no built-in fetch (Node.js 18 or later)");
  } else {
    // Here the command lists stay empty, so even run[0] would be out of range.
    runner.missing = QStringLiteral("no runner for ") + language;
  }
  return runner;
}
} // namespace

SampleRunner sampleRunner(const QString &language) {
  // Probing starts processes, so each answer is kept until the program ends, a missing runner's
  // too.
  static QHash<QString, SampleRunner> runners;
  if (!runners.contains(language))
    runners.insert(language, findRunner(language));
  return runners.value(language);
}

ProcessOutcome runInFolder(const QStringList &command, const QString &folder, const QProcessEnvironment &environment) {
  // command must hold at least the program; the arguments may be none.
  ProcessRunner runner(command[0], command.mid(1));
  runner.setWorkingDirectory(folder);
  runner.setEnvironment(environment);
  // A bound for a hung runner, not a measure: compiling with mcs takes about a second.
  return runner.run(120000);
}

QString describe(const ProcessOutcome &outcome) {
  // Both outputs go into one arg() call, which fills %2 and %3 in a single pass. In two calls, a
  // "%3" printed by the sample would itself be replaced.
  return QStringLiteral("exit %1\n--- stdout\n%2\n--- stderr\n%3").arg(outcome.exitCode).arg(outcome.out, outcome.err);
}
