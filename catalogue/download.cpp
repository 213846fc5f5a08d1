// Template archive download with libcurl.
#include "catalogue/download.h"

#include "common/bytelimit.h"
#include "common/curlperform.h"
#include "common/utf8path.h"
#include "wsclient/address.h"
#include "wsclient/curlexchange.h"
#include "wsclient/failuretexts.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

#ifndef _WIN32
#include <cerrno>
#include <cstdlib>
#include <cstring>
#endif

namespace {
constexpr long connectTimeoutSeconds = 15;
constexpr long idleTimeoutSeconds = 300;

#ifdef CURL_WRITEFUNC_ERROR
constexpr size_t stopTransfer = CURL_WRITEFUNC_ERROR;
#else
constexpr size_t stopTransfer = 0; // any count other than the one given stops older libcurl
#endif

// State shared by downloadFile and the write callback, which receives it through
// CURLOPT_WRITEDATA. The callback records here why it stopped, and downloadFile raises the failure
// once curl has returned. opened means that opening was tried, not that it worked; written never
// passes maxBytes.
struct Transfer {
  CURL *curl = nullptr;
  std::filesystem::path output;
  std::FILE *file = nullptr;
  bool opened = false;
  long refusedStatus = 0;
  bool writeFailed = false;
  bool tooLarge = false;
  std::size_t maxBytes = defaultMaxArchiveBytes;
  curl_off_t written = 0;
};

bool isSuccess(long status) { return status >= 200 && status < 300; }

// Created exclusively: whatever is at the name (an earlier download, a planted link) is removed, and
// the open fails rather than follow a link that appears in between.
bool openOutput(Transfer &t) {
  t.opened = true;
  std::error_code error;
  // symlink_status looks at the link itself, so a link to a folder is removed as a link, while a
  // real folder is left alone and makes the open below fail.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(t.output, error)))
    std::filesystem::remove(t.output, error);
#ifdef _WIN32
  t.file = _wfopen(t.output.c_str(), L"wbx");
#else
  t.file = std::fopen(t.output.c_str(), "wbx");
#endif
  return t.file != nullptr;
}

// Runs for each piece of body that arrives. The file is opened only at the first piece and after a
// 2xx status, so an error page never replaces an earlier download. Returning a count other than
// the given one makes libcurl end the transfer.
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
  // Compares with the room left, because adding first could overflow. With a limit of 100 and 90
  // written, 10 bytes pass and 11 stop the transfer before any of them is written.
  if (bytes > t.maxBytes - static_cast<std::size_t>(t.written)) {
    t.tooLarge = true;
    return stopTransfer;
  }
  if (std::fwrite(data, 1, bytes, t.file) != bytes) {
    t.writeFailed = true;
    return stopTransfer;
  }
  t.written += static_cast<curl_off_t>(bytes);
  return bytes;
}

// The address without a user name and password, for the texts.
transport::Target targetOf(const std::string &url) {
  try {
    return transport::parseAddress({}, url);
  } catch (const std::exception &) {
    return {url, url, {}};
  }
}

// English for the log and the command line, Turkish for the window.
[[noreturn]] void fail(const std::string &url, const std::string &why, const std::string &userWhy) {
  throw WsFailure("Download of " + url + " failed: " + why, "Şablonlar indirilemedi: " + userWhy);
}

// What curl ended with, worded as for a web-service exchange.
[[noreturn]] void failTransfer(const std::string &url, CURLcode result, const char *errorText) {
  const transport::Target target = targetOf(url);
  // Hands over the limits set on this transfer, in milliseconds: 15 seconds become 15000.
  TransportOptions options;
  options.connectTimeoutMs = connectTimeoutSeconds * 1000;
  options.idleTimeoutMs = idleTimeoutSeconds * 1000;
  const WsFailure said = transport::curlFailure(result, errorText, target, transport::Exchange(0), options);
  // curl may leave its detailed message empty; the general text for the code then stands in.
  fail(url, errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(result)), said.userText());
}

[[noreturn]] void failStatus(const std::string &url, long status) {
  fail(url, "the server answered with status " + std::to_string(status),
       "sunucu " + std::to_string(status) + " durum koduyla cevap verdi (" + targetOf(url).shown + ")");
}

} // namespace

void downloadFile(const std::string &url, const std::string &outputFile, const std::atomic<bool> *cancel,
                  std::size_t maxBytes) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl)
    fail(url, "cannot start the HTTP client", "HTTP istemcisi başlatılamadı");

  Transfer t;
  t.curl = curl.get();
  t.output = pathFromUtf8(outputFile);
  t.maxBytes = maxBytes;
  char errorText[CURL_ERROR_SIZE] = {};

  CURL *c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(c, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // A redirect is not followed: its 3xx status is outside 200 to 299 and ends as a failure.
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
    // With nothing opened, a file from an earlier download may still be at this name and must
    // stay. The stream is closed first because Windows does not normally delete an open file.
    if (t.opened) { // no partial archive stays behind
      if (t.file)
        std::fclose(t.file);
      t.file = nullptr;
      std::error_code ignored;
      std::filesystem::remove(t.output, ignored);
    }
    throw;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

  // The callback's own reasons come before curl's result: whichever made it stop, curl reports
  // just a write error, which would hide the limit or the status.
  if (t.tooLarge) {
    std::fclose(t.file);
    t.file = nullptr;
    std::error_code ignored;
    std::filesystem::remove(t.output, ignored);
    fail(url, "the archive is larger than " + byteLimitText(t.maxBytes) + " (the limit for template archives)",
         "arşiv şablon arşivleri için konan " + byteLimitText(t.maxBytes) + " sınırından büyük");
  }
  if (t.refusedStatus != 0)
    failStatus(url, t.refusedStatus);
  if (t.writeFailed)
    fail(url, "cannot write " + outputFile, outputFile + " yazılamadı");
  if (result != CURLE_OK)
    failTransfer(url, result, errorText);
  if (!isSuccess(status))
    failStatus(url, status); // a reply without a body

  // Stays negative when the reply gives no length, and the check is then skipped; 600 bytes of an
  // announced 1000 fail.
  curl_off_t announced = -1;
  curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (announced >= 0 && t.written < announced)
    fail(url, "the body ended after " + std::to_string(t.written) + " of " + std::to_string(announced) + " bytes",
         "arşiv yarıda kesildi (" + std::to_string(announced) + " baytın " + std::to_string(t.written) +
             " baytı geldi); yeniden deneyin");

  if (!t.opened && !openOutput(t)) // an empty body still replaces the file
    fail(url, "cannot write " + outputFile, outputFile + " yazılamadı");
  // fclose writes out what is still buffered, so a full disk may show only here. The stream is
  // gone even when closing fails, hence the reset before the check.
  const bool closed = std::fclose(t.file) == 0;
  t.file = nullptr;
  if (!closed)
    fail(url, "cannot write " + outputFile, outputFile + " yazılamadı");
}

PrivateFolder::PrivateFolder(const std::filesystem::path &parent) {
#ifdef _WIN32
  // The user's temporary folder is already the user's own on Windows; the name only has to be new.
  std::random_device random;
  // create_directory returns false for a folder that already exists, so an existing one is never
  // taken over; another random name is tried, up to 100 in all.
  for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
    const auto candidate = parent / ("orvws-update-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error))
      folder_ = candidate;
  }
  if (folder_.empty())
    throw std::runtime_error("Cannot make a download folder in " + utf8FromPath(parent));
#else
  // mkdtemp creates the folder and writes the chosen name over the six X's in this buffer, so the
  // string has to be writable and end with them.
  std::string name = (parent / "orvws-update-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) // mode 0700
    throw std::runtime_error("Cannot make a download folder in " + utf8FromPath(parent) + ": " + std::strerror(errno));
  folder_ = name;
#endif
}

// Deletes the folder with its contents, so a file to keep has to be moved out earlier. Errors are
// ignored because a destructor must not throw.
PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}
