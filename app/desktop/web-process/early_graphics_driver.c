#define _GNU_SOURCE
#include "early_graphics_driver.h"

#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

static void* load_driver(void* unused) {
  (void)unused;
  // EGL's Mesa vendor library, then the driver beside it: Mesa keeps its drivers in "dri" in the
  // library folder it is installed in, all of them one file under many names (hard links), so
  // the software rasteriser's name stands for whichever one EGL picks for the display. Both stay
  // loaded: EGL asks for the same files.
  void* egl = dlopen("libEGL_mesa.so.0", RTLD_LAZY | RTLD_LOCAL);
  char origin[PATH_MAX] = {0};
  if (!egl || dlinfo(egl, RTLD_DI_ORIGIN, origin) != 0) return NULL;
  char driver[PATH_MAX + 32];
  if (snprintf(driver, sizeof driver, "%s/dri/swrast_dri.so", origin) < (int)sizeof driver)
    dlopen(driver, RTLD_LAZY | RTLD_LOCAL);
  return NULL;
}

void load_graphics_driver_early(void) {
  // Drivers from a folder of the user's choosing are what EGL loads then, not these.
  if (getenv("LIBGL_DRIVERS_PATH")) return;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  pthread_t thread;
  if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0)
    pthread_create(&thread, &attr, load_driver, NULL);
  pthread_attr_destroy(&attr);
}
