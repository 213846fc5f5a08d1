#include "query/jqchild.h"

#include "common/jsonstring.h"
#include "query/childmemory.h"
#include "query/childseal.h"
#include "query/jqinput.h"
#include "query/jqmodules.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

extern "C" {
#include <jq.h>
}

namespace {

int frameFd = -1;
// A frame is being written: the memory watch, a signal handler, must not put its frame inside it.
volatile std::sig_atomic_t writingFrame = 0;
volatile std::sig_atomic_t memoryExceeded = 0;

[[noreturn]] void outOfMemory();

void writeAll(const char *p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(frameFd, p, n);
    if (w < 0) {
      if (errno == EINTR)
        continue;
      _exit(4); // the caller has gone
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void writeFrame(char tag, std::string_view payload) {
  char header[9];
  header[0] = tag;
  const std::uint64_t size = payload.size();
  std::memcpy(header + 1, &size, sizeof size);
  writingFrame = 1;
  writeAll(header, sizeof header);
  writeAll(payload.data(), payload.size());
  writingFrame = 0;
  if (memoryExceeded && tag != jqframe::outOfMemory)
    outOfMemory();
}

[[noreturn]] void outOfMemory() {
  writeFrame(jqframe::outOfMemory, {});
  _exit(3);
}

void outOfMemory(void *) { outOfMemory(); }

// From the memory watch's signal handler: at once, or once the frame being written is whole.
void memoryLimitReached() {
  if (writingFrame) {
    memoryExceeded = 1;
    return;
  }
  outOfMemory();
}

// jq_init leaves the debug and input callbacks unset, and `debug`, `input` and `inputs` call through
// whatever lay in that memory before. The reply is the only input; debug messages go nowhere.
void ignoreDebug(void *, jv message) { jv_free(message); }
jv noMoreInput(jq_state *, void *) { return jv_invalid(); }

// Numbers as our reader takes them back: integral values below 1e17 as integers (as jq writes them),
// others in their shortest form; NaN and the infinities as the words the reader accepts.
void writeNumber(std::string &out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "Infinity" : "-Infinity";
    return;
  }
  char buf[64];
  std::to_chars_result r;
  if (d == std::trunc(d) && std::fabs(d) < 1e17)
    r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
  else
    r = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, r.ptr);
}

// Deeper results are refused here rather than by the reader, so that the stack stays small.
constexpr int kMaxDepth = 10000;

bool writeJson(std::string &out, jv v, int depth) { // borrows v
  if (depth > kMaxDepth)
    return false;
  switch (jv_get_kind(v)) {
  case JV_KIND_NULL:
    out += "null";
    return true;
  case JV_KIND_TRUE:
    out += "true";
    return true;
  case JV_KIND_FALSE:
    out += "false";
    return true;
  case JV_KIND_NUMBER:
    writeNumber(out, jv_number_value(v));
    return true;
  case JV_KIND_STRING:
    appendJsonString(out, {jv_string_value(v), static_cast<std::size_t>(jv_string_length_bytes(jv_copy(v)))});
    return true;
  case JV_KIND_ARRAY: {
    out += '[';
    const int n = jv_array_length(jv_copy(v));
    for (int i = 0; i < n; ++i) {
      if (i)
        out += ',';
      jv e = jv_array_get(jv_copy(v), i);
      const bool ok = writeJson(out, e, depth + 1);
      jv_free(e);
      if (!ok)
        return false;
    }
    out += ']';
    return true;
  }
  case JV_KIND_OBJECT: {
    out += '{';
    bool first = true;
    for (int it = jv_object_iter(v); jv_object_iter_valid(v, it); it = jv_object_iter_next(v, it)) {
      if (!first)
        out += ',';
      first = false;
      jv key = jv_object_iter_key(v, it);
      appendJsonString(out, {jv_string_value(key), static_cast<std::size_t>(jv_string_length_bytes(jv_copy(key)))});
      jv_free(key);
      out += ':';
      jv value = jv_object_iter_value(v, it);
      const bool ok = writeJson(out, value, depth + 1);
      jv_free(value);
      if (!ok)
        return false;
    }
    out += '}';
    return true;
  }
  default:
    out += "null";
    return true;
  }
}

// A message as jq words it: a text as it is, anything else as JSON with a note.
std::string messageText(jv msg) { // consumes msg
  std::string text;
  if (jv_get_kind(msg) == JV_KIND_STRING) {
    text = jv_string_value(msg);
    jv_free(msg);
  } else {
    jv dumped = jv_dump_string(msg, 0);
    text = std::string(jv_string_value(dumped)) + " (not a string)";
    jv_free(dumped);
  }
  return text;
}

void collectMessage(void *data, jv msg) {
  auto *messages = static_cast<std::string *>(data);
  std::string text = messageText(msg);
  if (!messages->empty())
    *messages += '\n';
  *messages += text;
}

// Reads exactly n bytes from fd; false at its end.
bool readAll(int fd, char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// One program over the input (compiled only, or run too); the last frame is done or an error.
void runProgram(char mode, const std::string &program, jv input, const std::string *inputError) { // consumes input
  if (programNamesModules(program)) { // jq would read them from the disk while compiling
    jv_free(input);
    writeFrame(jqframe::modulesRefused, "modules are not supported: import and include cannot be used");
    return;
  }
  jq_state *jq = jq_init();
  if (!jq)
    outOfMemory();
  jq_set_nomem_handler(jq, outOfMemory, nullptr);
  jq_set_debug_cb(jq, ignoreDebug, nullptr);
  jq_set_input_cb(jq, noMoreInput, nullptr);
  jq_set_attr(jq, jv_string("JQ_LIBRARY_PATH"), jv_array()); // modulemeta and get_search_list: none
  std::string compileMessages;
  jq_set_error_cb(jq, collectMessage, &compileMessages);
  if (!jq_compile(jq, program.c_str())) {
    jv_free(input);
    jq_teardown(&jq);
    writeFrame(jqframe::compileError, compileMessages);
    return;
  }
  if (mode == jqmode::compileOnly) {
    jv_free(input);
    jq_teardown(&jq);
    writeFrame(jqframe::done, {});
    return;
  }
  if (inputError) {
    jv_free(input);
    jq_teardown(&jq);
    writeFrame(jqframe::inputError, *inputError);
    return;
  }
  jq_start(jq, input, 0);
  std::string json;
  for (;;) {
    jv result = jq_next(jq);
    if (jv_is_valid(result)) {
      json.clear();
      const bool ok = writeJson(json, result, 0);
      jv_free(result);
      if (!ok) {
        jq_teardown(&jq);
        writeFrame(jqframe::runtimeError,
                   "a result is nested more deeply than " + std::to_string(kMaxDepth) + " levels");
        return;
      }
      writeFrame(jqframe::result, json);
      continue;
    }
    if (jq_halted(jq)) { // halt or halt_error
      jv_free(result);
      jv code = jq_get_exit_code(jq);
      const bool failed = jv_get_kind(code) == JV_KIND_NUMBER && jv_number_value(code) != 0;
      jv_free(code);
      jv message = jq_get_error_message(jq);
      std::string text;
      if (jv_is_valid(message))
        text = messageText(message);
      else
        jv_free(message);
      while (!text.empty() && text.back() == '\n')
        text.pop_back();
      jq_teardown(&jq);
      if (failed) {
        writeFrame(jqframe::runtimeError, text.empty() ? std::string("halted") : text);
        return;
      }
      break;
    }
    if (jv_invalid_has_msg(jv_copy(result))) {
      const std::string text = messageText(jv_invalid_get_msg(result));
      jq_teardown(&jq);
      writeFrame(jqframe::runtimeError, text);
      return;
    }
    jv_free(result);
    jq_teardown(&jq);
    break;
  }
  writeFrame(jqframe::done, {});
}

// Reads the input once, then runs each program that comes on commandFd until it is closed.
void serve(int commandFd, std::string_view input) {
  // Before anything of jq's allocates: the handler that jq keeps for the thread may be unset or stale.
  jv_nomem_handler(outOfMemory, nullptr);
  std::string inputError;
  bool readable = jqCanRead(input.size());
  jv value = jv_null();
  if (!readable) {
    inputError = "the reply is larger than jq can read (" + std::to_string(kJqInputLimit) + " bytes)";
  } else {
    value = jv_parse_sized(input.data(), static_cast<int>(input.size()));
    readable = jv_is_valid(value);
    if (!readable) {
      inputError = messageText(jv_invalid_get_msg(value));
      value = jv_null();
    }
  }
  for (;;) {
    char mode = 0;
    std::uint64_t size = 0;
    if (!readAll(commandFd, &mode, 1) || !readAll(commandFd, reinterpret_cast<char *>(&size), sizeof size))
      return;
    std::string program(size, '\0');
    if (!readAll(commandFd, program.data(), program.size()))
      return;
    runProgram(mode, program, jv_copy(value), readable ? nullptr : &inputError);
  }
}

} // namespace

void runJqServer(int commandFd, int resultFd, std::string_view input, std::uint64_t memoryLimit) {
  frameFd = resultFd;
  const int devNull = ::open("/dev/null", O_WRONLY);
  if (devNull >= 0) {
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
  }
  sealQueryChild();
  limitChildMemory(memoryLimit, memoryLimitReached);
  try {
    serve(commandFd, input);
  } catch (const std::bad_alloc &) {
    outOfMemory();
  } catch (...) {
    _exit(5);
  }
  _exit(0);
}
