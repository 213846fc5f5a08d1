/*
 * Keeps request bodies within a fixed size in two stages. The first judges only the headers and
 * the method; the second takes the body piece by piece from the library's reader and counts what
 * really arrives, which also covers a body without an announced length. Refusals from both stages
 * go through one helper that sets the status and the error envelope and has the connection closed.
 */
#include "demorequestbody.h"

#include "demoenvelope.h"
#include "demohttpserver.h"

#include <charconv>
#include <cstdint>

namespace {

void refuse(httplib::Response &res, int status, std::string message) {
  const std::string code = std::to_string(status);
  res.status = status;
  res.set_content(envelopeText(failure(code.c_str(), std::move(message))), "application/json; charset=utf-8");
  closeConnectionAfterReply(res);
}

std::string tooLarge() {
  return "İstek gövdesi çok büyük: en çok " + std::to_string(kMaxBodyBytes / (1024 * 1024)) + " MiB kabul edilir.";
}

} // namespace

bool refuseUnreadBody(const httplib::Request &req, httplib::Response &res) {
  if (req.has_header("Content-Length")) {
    const std::string text = req.get_header_value("Content-Length");
    uint64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    const bool number = error == std::errc() && end == text.data() + text.size();
    // On overflow from_chars leaves length at 0, so the error code has to be tested as well:
    // thirty nines give 413, while "12x" stops before the end and gives 400.
    if (error == std::errc::result_out_of_range || (number && length > kMaxBodyBytes)) {
      refuse(res, 413, tooLarge());
      return true;
    }
    if (!number) {
      refuse(res, 400, "Content-Length başlığı geçerli bir sayı değil.");
      return true;
    }
  }
  // The library reads the body of these methods before it looks for a handler, and none is served here.
  if (req.method != "GET" && req.method != "HEAD" && req.method != "POST" && req.method != "OPTIONS") {
    res.set_header("Allow", "GET, HEAD, POST");
    refuse(res, 405, "Bu yöntem desteklenmiyor: " + req.method);
    return true;
  }
  return false;
}

std::optional<std::string> readRequestBody(const httplib::Request &req, const httplib::ContentReader &reader,
                                           httplib::Response &res) {
  // A form upload would need the library's form reader; it stays unread and reads as an empty body.
  if (req.is_multipart_form_data()) {
    closeConnectionAfterReply(res);
    return std::string();
  }
  std::string body;
  bool exceeded = false;
  const bool read = reader([&](const char *data, size_t size) {
    // body never exceeds the limit, so this subtraction cannot wrap, whereas a sum of the two
    // sizes could.
    if (size > kMaxBodyBytes - body.size()) {
      exceeded = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  if (read)
    return body;
  // The reader also returns false when the callback stops it; the flag tells that apart from a
  // failed transfer.
  if (exceeded)
    refuse(res, 413, tooLarge());
  else
    refuse(res, 400, "İstek gövdesi okunamadı.");
  return std::nullopt;
}
