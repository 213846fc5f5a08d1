#pragma once

#include "common/failure.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>

// How often a waiting transfer looks at its cancel flag. libcurl calls its progress callback only about
// once a second while a connection is idle, too seldom for a prompt cancel.
inline constexpr int kCancelCheckMs = 20;

// Runs the transfer of an easy handle to its end, as curl_easy_perform does, but through a multi handle
// that wakes at least every kCancelCheckMs, so that a set *cancel (when given) stops the transfer within
// that time: it throws WsCancelled, with the easy handle detached again and free to be cleaned up.
inline CURLcode performCancellable(CURL *easy, const std::atomic<bool> *cancel) {
  struct MultiDeleter {
    CURL *easy;
    void operator()(CURLM *multi) const {
      curl_multi_remove_handle(multi, easy);
      curl_multi_cleanup(multi);
    }
  };
  if (cancel && cancel->load())
    throw WsCancelled();
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init(), MultiDeleter{easy});
  if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
    return CURLE_FAILED_INIT;
  for (;;) {
    int running = 0;
    const CURLMcode performed = curl_multi_perform(multi.get(), &running);
    if (performed != CURLM_OK)
      return performed == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
    if (running == 0)
      break;
    if (cancel && cancel->load())
      throw WsCancelled();
    if (curl_multi_poll(multi.get(), nullptr, 0, kCancelCheckMs, nullptr) != CURLM_OK)
      return CURLE_FAILED_INIT;
    if (cancel && cancel->load())
      throw WsCancelled();
  }
  int queued = 0;
  while (const CURLMsg *message = curl_multi_info_read(multi.get(), &queued))
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
      return message->data.result;
  return CURLE_FAILED_INIT;
}
