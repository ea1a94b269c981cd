/*
 * Points WebKit at the libraries beside the running program, through the context's extension
 * folder and LD_PRELOAD, and so must run before WebKit starts its first process: one already
 * running keeps the environment it started with.
 */
#include "web_process_privacy.h"

#include <webkit2/webkit2.h>

#include <string>

namespace vault_shell {

namespace {

// The folder the program is in ("" when unknown).
std::string program_dir() {
  // This link names the executable itself, however the program was started.
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return {};
  gchar* dir = g_path_get_dirname(exe);
  std::string out = dir;
  g_free(dir);
  g_free(exe);
  return out;
}

}  // namespace

void keep_web_processes_private(WebKitWebContext* context) {
  const std::string dir = program_dir();
  if (dir.empty()) return;
  webkit_web_context_set_web_extensions_directory(context, (dir + "/web-process").c_str());
  const std::string preload = dir + "/corvelle-private-process.so";
  if (!g_file_test(preload.c_str(), G_FILE_TEST_IS_REGULAR)) return;
  const std::string before = g_getenv("LD_PRELOAD") ? g_getenv("LD_PRELOAD") : "";
  // A second call, or an inherited entry, adds nothing. Otherwise ours goes first: "a.so" becomes
  // our path, a colon and "a.so".
  if (before.find(preload) != std::string::npos) return;
  g_setenv("LD_PRELOAD", (before.empty() ? preload : preload + ":" + before).c_str(), TRUE);
}

}  // namespace vault_shell
