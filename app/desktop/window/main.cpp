// The window program: opens Corvelle's one window with its page, connects it to the shell's
// commands and runs until the window is closed.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "device_check.h"
#include "gtk_dialogs.h"
#include "network_filter.h"
#include "session_bus.h"
#include "shell.h"
#include "startup.h"
#include "window_host.h"
#ifdef CORVELLE_TEST_BUILD
#include "credential_store.h"
#include "test_build_window.h"
#endif

int main(int argc, char** argv) {
  vault_shell::WindowOptions options;
  std::string opener;
#ifdef CORVELLE_TEST_BUILD
  options.developer_tools = true;
  options.extra_page_files = vault_shell::embedded_harness_files();
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  auto run = vault_shell::parse_test_run(argc, argv);
  if (!run) {
    std::fprintf(stderr, "corvelle-testbuild: %s\n", run.error().c_str());
    return 2;
  }
  // An unattended run opens no mail program or file manager: the launcher runs `true` instead.
  if (run->mode != vault_shell::TestRun::Mode::none) opener = "/bin/true";
  // An unattended run's driver is the page's own script, which locks and unlocks as it goes;
  // so is a WebDriver session's, which ends with the page's first web process (a window test
  // that drives on past a lock asks for this).
  options.keep_page_on_lock =
      run->mode != vault_shell::TestRun::Mode::none || std::getenv("VAULT_KEEP_PAGE_ON_LOCK");
#endif
  // Before the records are touched: the launcher, then the network filter (under automation
  // the filter waits for the driver's session, below).
  auto started = vault_shell::begin_process(vault_shell::launcher_beside_program(),
                                            /*filter=*/!options.automation, opener);

  // Before GTK or WebKit asks for the session bus; after the launcher started, so the programs it
  // opens see the environment as it was.
  vault_shell::name_absent_session_bus(g_get_user_runtime_dir());
  g_set_prgname("corvelle");
  g_set_application_name("Corvelle");
  // GTK probes the display's OpenGL (GLX) as it opens it, setting up the GL driver for a
  // window that never draws with it: the page is drawn without GPU compositing (see
  // WindowHost), and WebKit sets up its own GL apart. GTK in WebKit's web process does the
  // same as it starts, before the page's first frame. Skipping the probe takes tens of
  // milliseconds of processor time off either start where the GL driver is a software one.
  // GTK's own GL is off until WebKit has started its processes (as the page's load is issued,
  // in WindowHost), so they inherit it and programs started later do not; a GDK_GL the user
  // set is left alone. WebKit is told as much: without its GPU (DMA-BUF) renderer, which a page
  // drawn without GPU compositing never uses, it does not try GTK's GL either, which would fail
  // here and print a warning at every start that reads like a fault.
  const bool gl_off = !options.automation && !g_getenv("GDK_GL");
  const bool dmabuf_off = gl_off && !g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  if (gl_off) g_setenv("GDK_GL", "disable", TRUE);
  if (dmabuf_off) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
  const bool display = gtk_init_check(&argc, &argv);
  if (!display) {
    std::fprintf(stderr,
                 "error while running the app: there is no display to open the window on "
                 "(DISPLAY or WAYLAND_DISPLAY must name a running graphical session)\n");
    return 101;
  }

#ifdef CORVELLE_TEST_BUILD
  // WebDriver reaches an automated window through WebKit's inspector connection on a local
  // TCP port, which opens only as the driver's session starts; the filter goes on then, so
  // the driven window is refused the internet as the program is and reach_info says so.
  if (options.automation) {
    options.automation_started = [&started] {
      started.filtered = vault_shell::install_network_filter();
    };
  }
#endif
  // What the web view stores (the page's look settings) stays in the program's own folder.
  options.web_data_dir = vault_shell::app_data_dir() / "web-view";
  // The page's one file field takes statements: its dialog offers only them.
  options.statement_picker = true;
  vault_shell::WindowHost host(options);
  if (gl_off) g_unsetenv("GDK_GL");
  if (dmabuf_off) g_unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  vault_shell::ShellOptions shell_options;
  shell_options.events = host.events();
  shell_options.dialogs = std::make_shared<vault_shell::GtkDialogs>(host.window());
#ifdef CORVELLE_TEST_BUILD
  // The test build confirms the user's presence from a variable, so unattended runs can
  // answer the device check.
  shell_options.device_check = std::make_shared<vault_shell::ScriptedCheck>("VAULT_DEVICE_CHECK");
  // The device key stays in memory: unattended runs have no desktop keychain.
  shell_options.credentials = std::make_shared<vault_service::MemoryCredentialStore>();
  shell_options.test_build = vault_shell::window_test_build(std::move(*run), host);
#else
  shell_options.device_check = std::make_shared<vault_shell::PolkitCheck>();
#endif
  shell_options.launcher = started.launcher;
  shell_options.minimise = [&host]() -> std::expected<void, std::string> {
    host.minimise();
    return {};
  };
  auto shell = vault_shell::Shell::start(std::move(shell_options));
  if (!shell) {
    std::fprintf(stderr, "error while running the app: %s\n", shell.error().c_str());
    return 1;
  }
  host.connect((*shell)->port(), (*shell)->places());
  const int code = vault_shell::run_window(host);
  // Stops the idle watch and waits for running tasks before the window goes.
  shell->reset();
  return code;
}
