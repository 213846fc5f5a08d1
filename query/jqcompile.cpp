/*
 * Checks whether a program compiles and reduces jq's complaint to one line. The error callback
 * fills a local string, which must outlive the compile call.
 */
#include "query/queryrun.h"

extern "C" {
#include <jq.h>
}

namespace {
void collect(void *data, jv msg) {
  auto *messages = static_cast<std::string *>(data);
  // Only the first text message is kept, but the callback owns each one and must free it.
  if (messages->empty() && jv_get_kind(msg) == JV_KIND_STRING)
    *messages = jv_string_value(msg);
  jv_free(msg);
}
} // namespace

// Compiling runs none of the program, so it is done here rather than in a child.
std::optional<std::string> queryCompileError(std::string_view program) {
  jq_state *jq = jq_init();
  if (!jq)
    return std::string("out of memory");
  std::string message;
  jq_set_error_cb(jq, collect, &message);
  const std::string text(program);
  const bool compiled = jq_compile(jq, text.c_str()) != 0;
  jq_teardown(&jq);
  if (compiled)
    return std::nullopt;
  const std::string_view firstLine = std::string_view(message).substr(0, message.find('\n'));
  std::string line(firstLine.substr(0, 11) == "jq: error: " ? firstLine.substr(11) : firstLine);
  while (!line.empty() && (line.back() == ' ' || line.back() == ':'))
    line.pop_back();
  return line;
}
