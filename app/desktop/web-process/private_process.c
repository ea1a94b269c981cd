// Preloaded into the processes WebKit starts for Corvelle's window (the window puts it in
// LD_PRELOAD before the first of them starts): its constructor makes the process not
// dumpable before any of its own code runs, so no other process of the same user can attach
// to it or read its memory. The web processes get the same from Corvelle's web-process
// library; WebKit's network process loads no such library, and this reaches it too.
// Built with clear_on_free.c, so these processes clear memory as they free it, as the program
// does. Depends on nothing but the C library, so whatever else inherits it is not burdened.
#include <sys/prctl.h>

__attribute__((constructor)) static void keep_memory_private(void) {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
