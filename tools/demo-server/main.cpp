// orvws-demo-server: a stand-in for the ERP web service, for trying the tool out and for the tests.
#include "catalogue/datafolder.h"
#include "common/utf8path.h"
#include "demobodyrewrite.h"
#include "democatalogue.h"
#include "demohttpserver.h"
#include "demorecords.h"
#include "demorequestbody.h"
#include "demoservice.h"

#include <httplib.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// A textual prefix test on a numeric address, so a host name such as "localhost" does not pass.
// The last form is how an IPv6 socket reports an IPv4 client.
bool isLoopback(const std::string &address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

// A variable that is set but empty counts as unset and gives the fallback.
std::string environment(const char *name, const std::string &fallback) {
  const char *value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

constexpr size_t maxRecordedBytes = 1024 * 1024;

} // namespace

// Checks the options, loads the catalogue, builds the server, installs the handlers, binds the
// port and then stays in the listening call. An option value refused here ends the program with 2,
// a port that cannot be bound with 1.
int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("orvws-demo-server");

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Demo ERP web service for OrvWSTester. The first line of standard output is \"port <number>\".\n"
      "The user name and password can also come from ORVWS_DEMO_USER and ORVWS_DEMO_PASSWORD.");
  parser.addHelpOption();
  const QCommandLineOption hostOption("host", "Address to listen on (default 127.0.0.1).", "address", "127.0.0.1");
  const QCommandLineOption portOption("port", "Port to listen on; 0 picks a free one (default 8420).", "port", "8420");
  const QCommandLineOption userOption("user", "User name that may log in (default demo).", "name");
  const QCommandLineOption passwordOption("password", "Password of that user (default demo).", "password");
  const QCommandLineOption gzipOption("gzip", "Compress every reply with gzip (Content-Encoding: gzip).");
  const QCommandLineOption certOption("tls-cert", "Serve HTTPS with this certificate (PEM).", "file");
  const QCommandLineOption keyOption("tls-key", "Private key of the certificate (PEM).", "file");
  const QCommandLineOption clientCaOption(
      "tls-client-ca", "Require a client certificate issued by an authority in this file (PEM).", "file");
  const QCommandLineOption catalogueOption("catalogue", "Template folder served as /json.zip and documented.",
                                           "folder");
  const QCommandLineOption verboseOption("verbose", "Print one line per request (method, path, status).");
  const QCommandLineOption recordOption(
      "record-requests", "Keep the last request body per path (at most 1 MiB; JSON with passwords and API keys "
                         "masked, other text only when it names no secret) for /_last_request on loopback; used "
                         "by the tests.");
  const QCommandLineOption seedOption(
      "data-seed", "Serve other records (same services and shapes) for each N; 0, the default, serves the usual ones.",
      "N", "0");
  const QCommandLineOption customersOption(
      "customers", "Serve N customer cards (scf_carikart_listele) instead of 100000, to measure very large replies.",
      "N", "100000");
  parser.addOptions({hostOption, portOption, userOption, passwordOption, gzipOption, certOption, keyOption,
                     clientCaOption, catalogueOption, verboseOption, recordOption, seedOption, customersOption});
  // Handles --help and unknown options by ending the program itself, so the code below sees only
  // options that were declared.
  parser.process(app);

  bool customersOk = false;
  const qulonglong customers = parser.value(customersOption).toULongLong(&customersOk);
  // toULongLong also fails on a negative number, so "-1" is refused here and does not wrap to a
  // huge count.
  if (!customersOk || customers > 100000000) {
    std::cerr << "orvws-demo-server: invalid --customers (a whole number up to 100000000)\n";
    return 2;
  }
  // This and the seed are set before the server accepts a request, so no reply is made from a
  // mixture of old and new settings.
  setCustomerCount(static_cast<size_t>(customers));

  bool seedOk = false;
  const qulonglong seed = parser.value(seedOption).toULongLong(&seedOk);
  if (!seedOk) {
    std::cerr << "orvws-demo-server: invalid --data-seed (a whole number of 0 or more)\n";
    return 2;
  }
  setDataSeed(seed);

  const std::string host = parser.value(hostOption).toStdString();
  bool portOk = false;
  const int port = parser.value(portOption).toInt(&portOk);
  // 0 passes on purpose and later selects a free port; 65536 is the first value refused at the
  // top.
  if (!portOk || port < 0 || port > 65535) {
    std::cerr << "orvws-demo-server: invalid port\n";
    return 2;
  }
  // The command line wins over the environment, and that over "demo". isSet() is tested instead of
  // the value, so a name given as empty on the command line stays empty.
  const std::string user =
      parser.isSet(userOption) ? parser.value(userOption).toStdString() : environment("ORVWS_DEMO_USER", "demo");
  const std::string password = parser.isSet(passwordOption) ? parser.value(passwordOption).toStdString()
                                                            : environment("ORVWS_DEMO_PASSWORD", "demo");
  const bool gzipAll = parser.isSet(gzipOption);
  const bool verbose = parser.isSet(verboseOption);
  const bool recordRequests = parser.isSet(recordOption);
  const QString catalogueDir =
      parser.isSet(catalogueOption)
          ? parser.value(catalogueOption)
          : QString::fromStdString(utf8FromPath(
                shippedDataFolder(pathFromUtf8(QCoreApplication::applicationDirPath().toStdString())) / "json_files"));

  const std::vector<CatalogueEntry> catalogue = loadCatalogue(catalogueDir.toStdString());
  std::string archive;
  // A failure here does not stop the server: the archive stays empty, which the /json.zip handler
  // takes as the sign to answer 404.
  try {
    archive = zipCatalogue(catalogue);
  } catch (const std::exception &e) {
    std::cerr << "orvws-demo-server: no template archive (" << e.what() << ") from " << catalogueDir.toStdString()
              << "\n";
  }

  std::unique_ptr<httplib::Server> server;
  // Any one of the three options selects HTTPS, so giving only a key or only a client authority
  // does not end in plain HTTP.
  const bool tls = parser.isSet(certOption) || parser.isSet(keyOption) || parser.isSet(clientCaOption);
  if (tls) {
    // Held in a variable because its emptiness is tested and its pointer passed on; the
    // temporaries for certificate and key live until the call below has returned.
    const QByteArray clientCa = parser.value(clientCaOption).toLocal8Bit();
    // With a client authority the library asks for a certificate and refuses a connection without one.
    auto secure = makeHttpsServer(parser.value(certOption).toLocal8Bit().constData(),
                                  parser.value(keyOption).toLocal8Bit().constData(),
                                  clientCa.isEmpty() ? nullptr : clientCa.constData());
    if (!secure->is_valid()) {
      std::cerr << "orvws-demo-server: the certificate, key or client authority cannot be used\n";
      return 2;
    }
    server = std::move(secure);
  } else {
    server = makeHttpServer();
  }
  // No single wait on a client lasts long; the server bounds each request as a whole besides.
  server->set_read_timeout(2, 0);
  server->set_write_timeout(10, 0);
  server->set_keep_alive_timeout(2);

  // The handlers capture this, the mutex and the map by reference. That holds because main does
  // not leave their scope until listening has ended.
  DemoService service(user, password);
  std::mutex lastMutex;
  std::map<std::string, std::string> lastRequests;

  // Handled ends the processing with the reply already set; Unhandled lets the request go on to
  // the routes below.
  server->set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
    return refuseUnreadBody(req, res) ? httplib::Server::HandlerResponse::Handled
                                      : httplib::Server::HandlerResponse::Unhandled;
  });
  // Every POST route reads its body itself, so that no body is read past the limit.
  server->Post(R"((.*)/([^/]+)/json)",
               [&](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
                 // The greedy first group takes whatever precedes the last segment before /json,
                 // so /a/b/scf/json and /scf/json both give the module "scf" in matches[2].
                 const std::optional<std::string> body = readRequestBody(req, reader, res);
                 if (!body)
                   return;
                 if (recordRequests) {
                   // The whole body is masked before it is cut to size, because a shortened JSON
                   // text would no longer parse. The unmasked body is kept only when masking gave
                   // nothing and no secret name may be in it.
                   std::optional<std::string> recorded = maskSecrets(*body);
                   if (!recorded && !mayHoldSecretName(*body))
                     recorded = *body;
                   if (recorded)
                     recorded->resize(std::min(recorded->size(), maxRecordedBytes));
                   // Masking is finished by now, so a large body does not hold up other requests
                   // at the lock. Erasing drops the earlier body of this path too, so a reader
                   // gets 404 and not an outdated request.
                   std::lock_guard lock(lastMutex);
                   if (recorded)
                     lastRequests[req.path] = std::move(*recorded);
                   else // not JSON, and it may name a secret: no part of it is known to be free of one
                     lastRequests.erase(req.path);
                 }
                 // Moved, not copied: a listing is tens of MB.
                 res.body = service.answer(req.matches[2].str(), *body);
                 // Assigning the body directly, unlike set_content, sets no content type.
                 res.set_header("Content-Type", "application/json; charset=utf-8");
               });
  server->Get("/json.zip", [&](const httplib::Request &, httplib::Response &res) {
    if (archive.empty()) {
      res.status = 404;
      res.set_content("Şablon arşivi yok.\n", "text/plain; charset=utf-8");
      return;
    }
    res.set_content(archive, "application/zip");
  });
  server->Get("/doku.php", [&](const httplib::Request &req, httplib::Response &res) {
    const std::string id = req.get_param_value("id");
    const std::string prefix = "gelistirici:wsapi:";
    // The page name is what follows the prefix: "gelistirici:wsapi:scf" asks for "scf". A missing
    // id reads as empty and gives 404.
    if (id.rfind(prefix, 0) != 0) {
      res.status = 404;
      res.set_content("Sayfa bulunamadı.\n", "text/plain; charset=utf-8");
      return;
    }
    res.set_content(documentationPage(catalogue, id.substr(prefix.size())), "text/html; charset=utf-8");
  });
  server->Get("/", [&](const httplib::Request &, httplib::Response &res) {
    res.set_content(documentationPage(catalogue, "anasayfa"), "text/html; charset=utf-8");
  });
  // Also answered to POST, so that a client that only posts (like the tool's transport) can read it.
  const auto lastRequest = [&](const httplib::Request &req, httplib::Response &res) {
    if (!recordRequests || !isLoopback(req.remote_addr)) {
      res.status = 403;
      return;
    }
    // The lock is held until the body has been copied into the reply, since another request may
    // replace or erase the entry. The key is the request path as received, such as /scf/json.
    std::lock_guard lock(lastMutex);
    const auto it = lastRequests.find(req.get_param_value("path"));
    if (it == lastRequests.end()) {
      res.status = 404;
      return;
    }
    res.set_content(it->second, "application/octet-stream");
  };
  server->Get("/_last_request", lastRequest);
  server->Post("/_last_request",
               [&](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
                 // The body's content is not used; reading it clears it from the connection before
                 // the next request. If reading fails, the refusal already set in res is the
                 // reply.
                 if (readRequestBody(req, reader, res))
                   lastRequest(req, res);
               });
  // Any other POST is answered without reading a body that nothing here would use.
  server->Post(".*", [](const httplib::Request &, httplib::Response &res, const httplib::ContentReader &) {
    res.status = 404;
    closeConnectionAfterReply(res);
  });
  server->set_post_routing_handler([&](const httplib::Request &, httplib::Response &res) {
    // Runs after the library's own negotiation: a body it already compressed for the client is left alone.
    if (!gzipAll || res.has_header("Content-Encoding"))
      return;
    res.body = gzipData(res.body);
    // set_header adds a header without replacing one of the same name, so the length of the
    // uncompressed body has to be removed first, or the reply would carry two lengths.
    res.headers.erase("Content-Length");
    res.set_header("Content-Length", std::to_string(res.body.size()));
    res.set_header("Content-Encoding", "gzip");
  });
  if (verbose) {
    server->set_logger([](const httplib::Request &req, const httplib::Response &res) {
      std::printf("%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
      // Output to a pipe is buffered in blocks; without the flush a reading program would see the
      // lines late.
      std::fflush(stdout);
    });
  }

  // bind_to_any_port returns the chosen port, or a negative number on failure; a failed fixed port
  // is mapped to -1 so that one test covers both.
  int boundPort = port;
  if (port == 0)
    boundPort = server->bind_to_any_port(host);
  else if (!server->bind_to_port(host, port))
    boundPort = -1;
  if (boundPort <= 0) {
    // A program waiting for the first output line gets one on failure too, with 0 as the port.
    std::printf("port 0\n");
    std::fflush(stdout);
    std::cerr << "orvws-demo-server: cannot listen on " << host << ":" << port << "\n";
    return 1;
  }
  // Printed only after binding, so the number is the real one even when a free port was asked for.
  // This line stays first and in this form for programs that read it; the next is for people.
  std::printf("port %d\n", boundPort);
  std::printf("OrvWS demo web service at %s://%s:%d/ (user %s, %zu templates%s%s)\n", tls ? "https" : "http",
              host.c_str(), boundPort, user.c_str(), catalogue.size(), gzipAll ? ", gzip replies" : "",
              seed == 0 ? "" : (", data seed " + std::to_string(seed)).c_str());
  std::fflush(stdout);
  // Blocks for as long as the server runs.
  return server->listen_after_bind() ? 0 : 1;
}
