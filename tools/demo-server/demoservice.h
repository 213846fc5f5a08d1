#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

// The stand-in ERP web service: sessions, and the answers of every service of the shipped catalogue,
// each in the reply envelope {"code": "200", "msg": ..., "result": ...}. Safe to call from many threads.
class DemoService {
public:
  DemoService(std::string user, std::string password);

  // Answers a POST body sent to <base>/<module>/json with the reply envelope's JSON text.
  std::string answer(const std::string &module, const std::string &body);

  bool hasSession(const std::string &sessionId) const;

private:
  std::string newSession(const std::string &user, bool disconnectSameUser);

  std::string user;
  std::string password;
  mutable std::mutex mutex;
  std::map<std::string, std::string> sessions; // session id -> user name
  std::atomic<long long> nextKey{100001};
};
