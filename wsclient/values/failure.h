#pragma once

#include <stdexcept>
#include <string>

// A failure of a web-service step; what() is the one-line description shown to the user.
struct WsFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
