#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

// A failure of a web-service step. what() is the English one-line description that goes to traces
// and the command line; userText() is the Turkish line the window shows, saying what happened and,
// where there is something to do, what.
class WsFailure : public std::runtime_error {
public:
  WsFailure(const std::string &description, const std::string &userText)
      : std::runtime_error(description), userText_(std::make_shared<const std::string>(userText)) {}

  const std::string &userText() const noexcept { return *userText_; }

private:
  // Shared, so that copying the exception cannot throw.
  std::shared_ptr<const std::string> userText_;
};

// The user stopped the exchange before it was over.
class WsCancelled : public WsFailure {
public:
  WsCancelled() : WsFailure("The exchange was cancelled", "İşlem kullanıcı tarafından iptal edildi.") {}
};

// The Turkish line for any failure that reaches the window; failures from outside this layer
// (out of memory, file system) keep their own description inside a Turkish frame.
inline std::string userTextOf(const std::exception &failure) {
  if (const auto *ws = dynamic_cast<const WsFailure *>(&failure))
    return ws->userText();
  return std::string("Beklenmeyen bir hata oluştu: ") + failure.what();
}
