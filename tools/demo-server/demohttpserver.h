#pragma once

#include <httplib.h>

#include <cstddef>
#include <memory>

// The largest request body the server reads (after any Content-Encoding is undone); a larger one is
// answered with 413.
inline constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;

// The most connections served at once; more are refused at once (503).
inline constexpr int kMaxConnections = 128;

// The demo server's HTTP and HTTPS servers: the library's request handling over connections that cannot
// hold the server. Every connection is served on a thread of its own, so that slow clients only hold
// their own, up to kMaxConnections. A request must arrive by a deadline, its head and body within byte
// budgets, and its reply be taken by another deadline; the server's read and write timeouts bound each
// single wait, its keep-alive settings the requests of one connection.
std::unique_ptr<httplib::Server> makeHttpServer();
std::unique_ptr<httplib::SSLServer> makeHttpsServer(const char *certificate, const char *key, const char *clientCa);

// Has the connection of the request being handled closed once its reply `res` is written, for a handler
// that leaves the request's body unread. The reply says so to the client.
void closeConnectionAfterReply(httplib::Response &res);
