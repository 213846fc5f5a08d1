// Writes a generated listing reply of N records (default 20000) to standard output; with --turkish,
// the listing of long Turkish texts.
#include "bench/values/listingreply.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  bool turkish = argc > 1 && std::strcmp(argv[1], "--turkish") == 0;
  int records = argc > 1 + turkish ? std::atoi(argv[1 + turkish]) : 20000;
  std::string reply = turkish ? makeTurkishListingReply(records) : makeListingReply(records);
  std::fwrite(reply.data(), 1, reply.size(), stdout);
  return 0;
}
