#pragma once

#include <stdexcept>

// A failure of the run history: the database cannot be opened, read or written, or a stored reply is
// damaged. what() is the line to show.
class HistoryError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};
