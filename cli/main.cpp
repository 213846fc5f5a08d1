#include <cstdio>

int main() {
  std::fputs("orvws: no commands yet\n", stderr);
  return 2;
}
