#pragma once

#include <string>

// A gzip body of zeros without end, for reply-limit tests: the gzip header with a first flushed block
// of 1 MiB zeros (about 1 KiB packed), and a further block that can be repeated as it is.
struct EndlessGzip {
  std::string head;
  std::string block;
};

EndlessGzip endlessGzip();
