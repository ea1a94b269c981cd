// Loaded by WebKit into every web process of Corvelle's window, before the page's first
// script. The page holds the passphrase while it is typed and the recovery code while it is
// shown, so the process keeps its memory to itself as the main process does:
// - it is not dumpable: it writes no core file, and no other process of the same user can
//   attach to it or read its memory (only root can);
// - when the window asks (after the records are locked, and once a page waiting on standby
//   is ready, message "collect-garbage"), the
//   page's script objects that are no longer used are collected at once, rather than
//   whenever the engine next gets to it. (The blank bytes the message carries are not read:
//   they overwrite the buffer the process receives its messages in.)
#include <dlfcn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <webkit2/webkit-web-extension.h>

#include <JavaScriptCore/JSBase.h>

// A full collection now. The engine exports it for its own tests; when it is missing, the
// public call asks for a collection soon.
static void collect_now(JSContextRef context) {
  typedef void (*Collect)(JSContextRef);
  static Collect now = NULL;
  static gboolean looked = FALSE;
  if (!looked) {
    now = (Collect)dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
    looked = TRUE;
  }
  if (now != NULL) now(context);
  else JSGarbageCollect(context);
}

static gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer data) {
  (void)data;
  if (g_strcmp0(webkit_user_message_get_name(message), "collect-garbage") != 0) return FALSE;
  // The engine's own context of the page; this library's API offers it only through calls
  // marked deprecated, and has no other.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : NULL;
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context != NULL) collect_now(context);
  return TRUE;
}

static void on_page_created(WebKitWebExtension* extension, WebKitWebPage* page, gpointer data) {
  (void)extension;
  (void)data;
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), NULL);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  const struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), NULL);
}
