#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Standard input as bytes for the value commands: read whole, or mapped into memory when it is a file.

// Reads standard input whole, as bytes.
std::string readStandardInput();

#ifndef _WIN32
// Standard input mapped into memory when it is a regular file read from its start. Pages that the
// reader has passed are let go of, so that a large reply is not held twice (as bytes and as a tree).
// A file that another program cuts short while it is read ends the program with a description.
class MappedInput {
public:
  MappedInput();
  MappedInput(const MappedInput &) = delete;
  MappedInput &operator=(const MappedInput &) = delete;
  ~MappedInput();
  bool mapped() const { return data_ != nullptr; }
  std::string_view bytes() const { return {data_, size_}; }
  // The first n bytes have been read; their pages can go (they read back from the file if needed).
  void release(std::size_t n);

private:
  char *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
};
#endif

// Standard input as one text: mapped where it can be, else read whole.
class StandardInputText {
public:
  StandardInputText() {
#ifndef _WIN32
    if (mapped_.mapped())
      return;
#endif
    read_ = readStandardInput();
  }
  std::string_view bytes() const {
#ifndef _WIN32
    if (mapped_.mapped())
      return mapped_.bytes();
#endif
    return read_;
  }
  // The reader is past the first n bytes.
  void release(std::size_t n) {
#ifndef _WIN32
    if (mapped_.mapped())
      mapped_.release(n);
#else
    (void)n;
#endif
  }

private:
#ifndef _WIN32
  MappedInput mapped_;
#endif
  std::string read_;
};
