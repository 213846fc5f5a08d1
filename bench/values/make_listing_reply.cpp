// Writes a generated listing reply of N records (default 20000) to standard output.
#include "bench/values/listingreply.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  int records = argc > 1 ? std::atoi(argv[1]) : 20000;
  std::string reply = makeListingReply(records);
  std::fwrite(reply.data(), 1, reply.size(), stdout);
  return 0;
}
