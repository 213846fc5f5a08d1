#pragma once
// Runs that two programs write into one history at once. Each reply is made from its service's name,
// so that either program can tell whether a run it reads back is whole.
#include "history/historystore.h"

#include <cstdint>
#include <string>

// "<writer>-<n>-<bytes>.json"
inline std::string sharedRunService(const std::string &writer, int n, std::size_t bytes) {
  return writer + "-" + std::to_string(n) + "-" + std::to_string(bytes) + ".json";
}

// A listing of about the size the name gives, its values drawn from the name: zstd cannot squeeze
// them away, so that a large run stays large in the database.
inline std::string sharedRunReply(const std::string &service) {
  std::uint64_t state = 14695981039346656037ULL; // FNV-1a of the name seeds the values
  for (const unsigned char c : service)
    state = (state ^ c) * 1099511628211ULL;
  const std::size_t dash = service.rfind('-');
  const std::size_t bytes = dash == std::string::npos ? 0 : std::stoull(service.substr(dash + 1));
  static const char hex[] = "0123456789abcdef";
  std::string reply = "{\"code\": \"200\", \"msg\": \"\", \"result\": [";
  reply.reserve(bytes + 64);
  for (int id = 0; reply.size() < bytes; ++id) {
    reply += (id ? ", {\"id\": " : "{\"id\": ") + std::to_string(id) + ", \"v\": \"";
    state ^= state << 13; // xorshift64
    state ^= state >> 7;
    state ^= state << 17;
    for (int nibble = 0; nibble < 16; ++nibble)
      reply += hex[(state >> (4 * nibble)) & 0xF];
    reply += "\"}";
  }
  return reply + "]}";
}

inline RunRecord sharedRun(const std::string &writer, int n, std::size_t bytes) {
  const std::string service = sharedRunService(writer, n, bytes);
  return makeRunRecord(RunFacts{service, "http://127.0.0.1/stk/json", "{\"stk_stok_listele\": {}}", "", 200,
                                sharedRunReply(service), 0.5, std::nullopt});
}

// Empty when the run read back is whole; what is wrong with it otherwise.
inline std::string sharedRunProblem(const RunRecord &run) {
  const std::string reply = sharedRunReply(run.service);
  if (run.reply != reply)
    return "run " + std::to_string(run.id) + " (" + run.service + ") reads back " + std::to_string(run.reply.size()) +
           " bytes of reply, not the " + std::to_string(reply.size()) + " written";
  return {};
}
