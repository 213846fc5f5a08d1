#pragma once

#include <QString>

#include <iostream>
#include <sstream>

// Standard error, captured for the life of the object.
class CerrCapture {
public:
  CerrCapture() : old(std::cerr.rdbuf(captured.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(old); }
  CerrCapture(const CerrCapture &) = delete;
  CerrCapture &operator=(const CerrCapture &) = delete;
  QString text() const { return QString::fromStdString(captured.str()); }

private:
  std::ostringstream captured;
  std::streambuf *old;
};
