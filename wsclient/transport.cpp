/*
 * Sends a request body by POST and follows redirects until a final reply or a failure. Each round
 * of the loop in postRequestGetReply makes one exchange through perform and then decides by
 * status: return the reply, go on to the next address, or throw. The deadline, the phase times and
 * the visit counts span all rounds, while each round has its own Exchange.
 */
#include "wsclient/transport.h"

#include "buildconfig.h"
#include "common/failure.h"
#include "wsclient/address.h"
#include "wsclient/curlexchange.h"
#include "wsclient/transporttext.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

using transport::Exchange;
using transport::parseAddress;
using transport::perform;
using transport::quoted;
using transport::Target;

namespace {

void initCurlOnce() {
  // curl_global_init must have finished before other curl calls, and requests may start on several
  // threads at once; call_once makes the later ones wait for it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

std::string userAgent() { return std::string("OrvWSTester/") + buildconfig::VERSION; }

HttpReply postRequestGetReply(const std::string &wsAdres, const std::string &wsInput, const TransportOptions &options) {
  initCurlOnce();
  constexpr int maxRedirects = 10;
  constexpr int maxVisits = 4;

  Target target = parseAddress({}, wsAdres);
  // Thirty years stand for any longer limit, which the clock's nanoseconds could not hold.
  constexpr long long longestDeadlineMs = 1'000'000'000'000;
  // Computed once before the loop, so redirects use up the same time instead of renewing it. The
  // cap of 10^12 ms is 10^18 ns, which fits the 9.2 * 10^18 of a signed 64-bit count.
  const auto deadline =
      options.deadlineMs > 0
          ? transport::Clock::now() + std::chrono::milliseconds(std::min(options.deadlineMs, longestDeadlineMs))
          : transport::Clock::time_point::max();
  bool post = true;
  int redirects = 0;
  PhaseTimes times;
  std::map<std::string, int> visits;
  for (;;) {
    const std::string at = quoted(target.shown);
    // Four visits to one address are allowed; the fifth throws before anything is sent.
    if (++visits[target.url] > maxVisits)
      throw WsFailure("Redirect loop: " + at + " was reached more than " + std::to_string(maxVisits) + " times",
                      "Yönlendirme döngüsü: " + at + " adresine " + std::to_string(maxVisits) +
                          " defadan fazla yönlendirildi; adresi kontrol edin.");
    // A new Exchange per round keeps the headers and body of a redirect out of the next reply.
    Exchange ex(options.maxReplyBytes);
    ex.deadline = deadline;
    const long status = perform(target, post ? &wsInput : nullptr, options, ex, times);
    // The body still needs unpacking only if the exchange has not already decoded it while
    // reading.
    const bool gzipped = ex.header("content-encoding") == "gzip" && !ex.decodedWhileReading;
    if (status >= 200 && status < 300) {
      HttpReply reply{status, ex.reason, ex.header("content-type"), ex.body.take(), times};
      if (gzipped)
        reply.body = gunzipBody(reply.body, options.maxReplyBytes);
      return reply;
    }
    if (status == 301 || status == 302 || status == 303) {
      // Ten redirects are followed; the eleventh throws, even if all addresses differ.
      if (++redirects > maxRedirects)
        throw WsFailure("More than " + std::to_string(maxRedirects) + " redirects in a row, the last from " + at,
                        "Art arda " + std::to_string(maxRedirects) + " yönlendirmeden fazlası geldi (sonuncusu " + at +
                            " adresinden); adresi kontrol edin.");
      if (!ex.hasHeader("location") || ex.header("location").empty())
        throw WsFailure(statusText(status, ex.reason) + " from " + at + " without a Location header",
                        at + " adresi " + statusText(status, ex.reason) +
                            " ile yönlendirdi ama yeni adresi (Location) bildirmedi; sunucu yöneticisine bildirin.");
      // The current address is the base, so a relative Location works too. From here on the body
      // is no longer sent, whatever later redirects say.
      target = parseAddress(target.url, ex.header("location"));
      post = false;
      continue;
    }
    if (status == 307 || status == 308) {
      // These two statuses ask for the same POST at the new address, so the request body would go
      // there; the user is told the address instead.
      const std::string location = ex.header("location");
      throw WsFailure(statusText(status, ex.reason) + " from " + at +
                          ": a redirect that repeats the request is not followed",
                      at + " adresi isteği " + statusText(status, ex.reason) + " ile " +
                          (location.empty() ? std::string("başka bir adrese") : quoted(location) + " adresine") +
                          " yönlendirdi; bu tür yönlendirme izlenmez, adresi yeni adresle değiştirin.");
    }
    HttpReply reply{status, ex.reason, ex.header("content-type"), ex.body.take(), times};
    if (gzipped) {
      // A body that cannot be unpacked must not hide the HTTP status, so the failure is swallowed
      // and WsHttpError is thrown all the same.
      try {
        reply.body = gunzipBody(reply.body, options.maxReplyBytes);
      } catch (const WsFailure &) {
        // the description then shows the packed bytes as they came
      }
    }
    throw WsHttpError(std::move(reply));
  }
}

std::string postRequestGetResult(const std::string &wsAdres, const std::string &wsInput,
                                 const TransportOptions &options) {
  return postRequestGetReply(wsAdres, wsInput, options).body;
}
