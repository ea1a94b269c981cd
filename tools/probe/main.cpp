// corvelle-probe: reads statement files the way the program does and prints what it found as
// JSON. Used by the golden-file tests and for looking into a file that reads wrongly.
#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: corvelle-probe COMMAND FILE...\n", stderr);
    return 2;
  }
  std::fprintf(stderr, "corvelle-probe: unknown command %s\n", argv[1]);
  return 2;
}
