// corvelle-launcher: started by Corvelle before it turns off its own internet access; opens
// an email link or a folder for it on request. See launcher.h.
#include <cstring>
#include <string>

#include <sys/prctl.h>

#include "launcher.h"

int main(int argc, char** argv) {
  // It carries mail links (a crash report's text among them): no other process of the user
  // may read it. (Not dumpable only: a core-size limit would pass on to the programs it opens.)
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // The opener can be replaced only on the command line, which Corvelle itself writes.
  std::string opener = "/usr/bin/xdg-open";
  if (argc == 3 && std::strcmp(argv[1], "--opener") == 0) opener = argv[2];
  else if (argc != 1) return 2;
  return vault_shell::serve_launcher(3, opener);
}
