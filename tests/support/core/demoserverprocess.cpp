/*
 * Runs the demo server as a child process and sends requests to it over HTTP or HTTPS. start()
 * builds the command line, waits for the first output line and takes the port from it. baseUrl()
 * is built from that port, and lastRequest() and login() from baseUrl(), so all three need a
 * successful start() first. stop() ends the process and sets the port back to 0; a new start and
 * the destructor both go through it.
 */
#include "tests/support/core/demoserverprocess.h"

#include "wsclient/transport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

DemoServerProcess::~DemoServerProcess() { stop(); }

QString DemoServerProcess::executable() {
  QString dir = qEnvironmentVariable("ORVWS_BIN_DIR");
  if (dir.isEmpty()) // run by hand: tests-bin lies beside bin in the build folder
    dir = QDir(QCoreApplication::applicationDirPath()).filePath("../bin");
  return QDir(dir).filePath("orvws-demo-server");
}

bool DemoServerProcess::start(const QStringList &arguments) {
  stop();
  // Remembered because baseUrl() chooses https by it.
  tls = arguments.contains("--tls-cert");
  process.setProgram(executable());
  QStringList all{"--host", "127.0.0.1", "--port", "0"};
  if (recordRequests)
    all << "--record-requests";
  process.setArguments(all + arguments);
  process.setReadChannel(QProcess::StandardOutput);
  process.start();
  if (!process.waitForStarted(10000)) {
    error = "cannot start " + executable() + ": " + process.errorString();
    return false;
  }
  QDeadlineTimer deadline(10000);
  while (!process.canReadLine()) {
    // The ten seconds cover the whole loop: output without a line end wakes it, and the next wait
    // gets only the time that remains.
    if (deadline.hasExpired() || !process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      error = "no port line from the demo server: " + QString::fromUtf8(process.readAllStandardError());
      stop();
      return false;
    }
  }
  const QByteArray line = process.readLine().trimmed();
  // For the line "port 8420", mid(5) is "8420". Text that is not a number converts to 0, which
  // counts as no port.
  serverPort = line.startsWith("port ") ? static_cast<quint16>(line.mid(5).toUInt()) : 0;
  if (serverPort == 0) {
    error = "unexpected first line from the demo server: " + QString::fromUtf8(line) + " " +
            QString::fromUtf8(process.readAllStandardError());
    stop();
    return false;
  }
  return true;
}

void DemoServerProcess::stop() {
  if (process.state() != QProcess::NotRunning) {
    process.terminate();
    // The server gets five seconds to end by itself before it is killed.
    if (!process.waitForFinished(5000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
  serverPort = 0;
}

std::string DemoServerProcess::baseUrl() const {
  return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(serverPort) + "/";
}

std::string DemoServerProcess::lastRequest(const std::string &path) const {
  TransportOptions options;
  options.caFile = caFile;
  try {
    // The server also answers POST here, so the tool's own transport can fetch it.
    return postRequestGetResult(baseUrl() + "_last_request?path=" + path, "{}", options);
  } catch (const std::exception &) {
    return {};
  }
}

std::string DemoServerProcess::login(const std::string &user, const std::string &password) const {
  QJsonObject login{{"username", QString::fromStdString(user)},
                    {"password", QString::fromStdString(password)},
                    {"disconnect_same_user", false},
                    {"lang", "tr"}};
  const QByteArray body = QJsonDocument(QJsonObject{{"login", login}}).toJson(QJsonDocument::Compact);
  TransportOptions options;
  options.caFile = caFile;
  try {
    const std::string reply = postRequestGetResult(baseUrl() + "sis/json", body.toStdString(), options);
    const QJsonObject envelope = QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
    // The code is expected as a JSON string; toString() gives an empty string for a number, which
    // counts as a refusal.
    if (envelope.value("code").toString() != "200")
      return {};
    return envelope.value("msg").toString().toStdString();
  } catch (const std::exception &) {
    return {};
  }
}
