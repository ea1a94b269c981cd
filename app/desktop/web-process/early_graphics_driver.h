// Loads the system's GL driver on a thread of its own while a process starts.
//
// WebKit sets up EGL in the window program (as its web context is made) and in each web
// process (before the page's first frame), and EGL loads the GL driver then. On Debian that is
// Mesa's one driver file, linked with LLVM: loading and relocating it takes a large share of
// either process's start, on the path to the page's first paint. Started early on a second
// core, the load is done, or under way, when EGL asks for the driver, and EGL is handed the copy
// the process already has (the dynamic loader knows a file it has loaded, under any of its
// names).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Starts the thread and returns at once. Nothing is reported: where the driver is not Mesa's,
// or not where Mesa keeps it, EGL loads its own later, as it would without this.
void load_graphics_driver_early(void);

#ifdef __cplusplus
}
#endif
