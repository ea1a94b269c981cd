// The window program: opens Corvelle's one window with its page and runs until it is closed.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "standin_port.h"
#include "window_host.h"

int main(int argc, char** argv) {
  vault_shell::WindowOptions options;
#ifdef CORVELLE_TEST_BUILD
  options.developer_tools = true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
#endif
  g_set_prgname("corvelle");
  g_set_application_name("Corvelle");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr,
                 "error while running the app: there is no display to open the window on "
                 "(DISPLAY or WAYLAND_DISPLAY must name a running graphical session)\n");
    return 101;
  }
  vault_shell::StandinPort port;
  vault_shell::WindowHost host(options, &port);
  return vault_shell::run_window(host);
}
