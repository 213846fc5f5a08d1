// Template archive download with libcurl.
#include "catalogue/download.h"

#include "wsclient/curlperform.h"

#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace {
constexpr long connectTimeoutSeconds = 15;
constexpr long idleTimeoutSeconds = 300;

#ifdef CURL_WRITEFUNC_ERROR
constexpr size_t stopTransfer = CURL_WRITEFUNC_ERROR;
#else
constexpr size_t stopTransfer = 0; // any count other than the one given stops older libcurl
#endif

struct Transfer {
  CURL *curl = nullptr;
  std::filesystem::path output;
  std::ofstream file;
  bool opened = false;
  long refusedStatus = 0;
  bool writeFailed = false;
  curl_off_t written = 0;
};

bool isSuccess(long status) { return status >= 200 && status < 300; }

bool openOutput(Transfer &t) {
  t.file.open(t.output, std::ios::binary | std::ios::trunc);
  t.opened = true;
  return t.file.is_open();
}

size_t writeBody(char *data, size_t size, size_t count, void *userdata) {
  auto &t = *static_cast<Transfer *>(userdata);
  const size_t bytes = size * count;
  if (!t.opened) {
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (!isSuccess(status)) {
      t.refusedStatus = status;
      return stopTransfer; // stops the transfer before anything is written
    }
    if (!openOutput(t)) {
      t.writeFailed = true;
      return stopTransfer;
    }
  }
  if (!t.file.write(data, static_cast<std::streamsize>(bytes))) {
    t.writeFailed = true;
    return stopTransfer;
  }
  t.written += static_cast<curl_off_t>(bytes);
  return bytes;
}

std::filesystem::path pathFromUtf8(const std::string &text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

[[noreturn]] void fail(const std::string &url, const std::string &why) {
  throw std::runtime_error("Download of " + url + " failed: " + why);
}
} // namespace

void downloadFile(const std::string &url, const std::string &outputFile, const std::atomic<bool> *cancel) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl)
    fail(url, "cannot start the HTTP client");

  Transfer t;
  t.curl = curl.get();
  t.output = pathFromUtf8(outputFile);
  char errorText[CURL_ERROR_SIZE] = {};

  CURL *c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(c, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
  // Idle limit: less than one byte per second for five minutes ends the transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, idleTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &writeBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  CURLcode result = CURLE_OK;
  try {
    result = performCancellable(c, cancel);
  } catch (const WsCancelled &) {
    if (t.opened) { // no partial archive stays behind
      t.file.close();
      std::error_code ignored;
      std::filesystem::remove(t.output, ignored);
    }
    throw;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

  if (t.refusedStatus != 0)
    fail(url, "the server answered with status " + std::to_string(t.refusedStatus));
  if (t.writeFailed)
    fail(url, "cannot write " + outputFile);
  if (result != CURLE_OK)
    fail(url, errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(result)));
  if (!isSuccess(status))
    fail(url, "the server answered with status " + std::to_string(status)); // a reply without a body

  curl_off_t announced = -1;
  curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (announced >= 0 && t.written < announced)
    fail(url, "the body ended after " + std::to_string(t.written) + " of " + std::to_string(announced) + " bytes");

  if (!t.opened && !openOutput(t)) // an empty body still replaces the file
    fail(url, "cannot write " + outputFile);
  t.file.close();
  if (t.file.fail())
    fail(url, "cannot write " + outputFile);
}
