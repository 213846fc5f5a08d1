#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

// Runs build/bin/orvws-demo-server for one test on 127.0.0.1 with a port chosen by the system.
class DemoServerProcess {
public:
  DemoServerProcess() = default;
  ~DemoServerProcess();
  DemoServerProcess(const DemoServerProcess &) = delete;
  DemoServerProcess &operator=(const DemoServerProcess &) = delete;

  // Starts the server with --port 0 and the extra arguments and reads its port from the first output line.
  // Returns false (see errorText()) when it does not come up within ten seconds.
  bool start(const QStringList &arguments = {});
  // Environment of the next start (e.g. ORVWS_DEMO_PASSWORD); the test's own environment by default.
  void setEnvironment(const QProcessEnvironment &environment) { process.setProcessEnvironment(environment); }
  // Whether the next start keeps the last request per path for lastRequest() (on by default).
  void setRecordRequests(bool on) { recordRequests = on; }
  void stop();
  bool isRunning() const { return process.state() == QProcess::Running; }

  quint16 port() const { return serverPort; }
  // "http://127.0.0.1:<port>/", or https when started with a certificate.
  std::string baseUrl() const;
  QString errorText() const { return error; }

  // Authority file used by the helper requests below when the server speaks HTTPS.
  void setCaFile(const std::string &file) { caFile = file; }
  // The body of the last POST the server received at that path (e.g. "/sis/json"); empty when none.
  std::string lastRequest(const std::string &path) const;
  // Logs in and returns the session id; empty when the server refuses.
  std::string login(const std::string &user = "demo", const std::string &password = "demo") const;

  // Where the server executable lies (ORVWS_BIN_DIR).
  static QString executable();

private:
  QProcess process;
  quint16 serverPort = 0;
  bool tls = false;
  bool recordRequests = true;
  QString error;
  std::string caFile;
};
