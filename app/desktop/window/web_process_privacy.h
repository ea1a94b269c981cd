// The processes WebKit starts for the window are kept as private as the program itself.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace vault_shell {

// Every process WebKit starts for the window is kept as private as the program: not
// dumpable, so no other process of the same user can attach to it or read its memory (the
// page holds the passphrase while it is typed). WebKit loads the libraries in "web-process"
// beside the program into each web process, and ours makes it not dumpable as it starts; the
// network process loads none, so "corvelle-private-process.so" is preloaded into every
// process WebKit starts (they inherit the environment; no one else is started after this
// but the device check, which it does no harm).
void keep_web_processes_private(WebKitWebContext* context);

}  // namespace vault_shell
