// corvelle-launcher: started by Corvelle before it turns off its own internet access; opens
// an email link or a folder for it on request. See launcher.h.
#include <cstring>
#include <string>

#include "launcher.h"

int main(int argc, char** argv) {
  // The opener can be replaced only on the command line, which Corvelle itself writes.
  std::string opener = "/usr/bin/xdg-open";
  if (argc == 3 && std::strcmp(argv[1], "--opener") == 0) opener = argv[2];
  else if (argc != 1) return 2;
  return vault_shell::serve_launcher(3, opener);
}
