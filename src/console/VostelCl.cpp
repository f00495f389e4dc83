// The program block: application, COM apartment, Form1, message loop.
#include <cstdio>

int main() {
  std::fputs("vostelcl: the program block is being written\n", stderr);
  return 1;
}
