// Memory is cleared as it is freed, in the window program and in every process WebKit starts
// for it (this is part of the library preloaded into them). The page's bridge carries the
// passphrase and the recovery code through WebKit's and its JavaScript engine's own buffers
// (the message as received, its JSON text, the parsed answer, the messages between the
// processes); we cannot wipe those, and the allocator leaves what it frees as it was, readable
// long after the records are locked. Cleared at the moment they are let go, none outlives
// its use.
//
// - free and realloc wrap the C library's own (its allocator stays in charge): a block is
//   overwritten with zeros, the whole of its usable size, before it goes back. realloc moves
//   a block that grows itself, so the old one is cleared too, and clears the tail it gives up
//   when it shrinks.
// - WebKit and its engine allocate through an allocator of their own, which does not clear
//   either and which the wrapper cannot reach; "Malloc" in the environment makes them use the
//   C library's instead. It must be there before WebKit's first allocation, so the program
//   has it from its start (see below), and WebKit's processes inherit it.
// - Under AddressSanitizer, the sanitizer owns free and keeps freed blocks in quarantine;
//   it is told to fill them with zeros instead.
#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)

const char* __asan_default_options(void);
const char* __asan_default_options(void) {
  return "max_free_fill_size=2147483647:free_fill_byte=0";
}

#else

extern void* __libc_malloc(size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void __libc_free(void* block);

void free(void* block) {
  if (block != NULL) explicit_bzero(block, malloc_usable_size(block));
  __libc_free(block);
}

void* realloc(void* block, size_t size) {
  if (block == NULL) return __libc_malloc(size);
  if (size == 0) {
    free(block);
    return NULL;
  }
  const size_t have = malloc_usable_size(block);
  if (size <= have) {
    // Shrinks in place; what lies past the new end may become a free block of its own.
    explicit_bzero((char*)block + size, have - size);
    return __libc_realloc(block, size);
  }
  void* moved = __libc_malloc(size);
  if (moved == NULL) return NULL;
  memcpy(moved, block, have);
  free(block);
  return moved;
}

void* reallocarray(void* block, size_t count, size_t size) {
  size_t total;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return NULL;
  }
  return realloc(block, total);
}

#endif

#if defined(CORVELLE_WINDOW_PROGRAM)
// WebKit's libraries allocate, and so choose their allocator, while they are initialised, before
// the program's own code runs; the C library is not initialised yet either (its getenv and
// setenv do not work here). So a program started without "Malloc" starts itself again at once,
// with it. (Under AddressSanitizer, WebKit uses the C library's allocator in the program anyway,
// and only its processes need the variable.)
static void use_the_c_library_allocator(int argc, char** argv, char** envp) {
  (void)argc;
#if !defined(__SANITIZE_ADDRESS__)
  static char setting[] = "Malloc=1";
  size_t count = 0;
  for (; envp[count] != NULL; ++count)
    if (strncmp(envp[count], "Malloc=", 7) == 0) return;
  char** with = __libc_malloc((count + 2) * sizeof *with);
  if (with == NULL) return;
  memcpy(with, envp, count * sizeof *with);
  with[count] = setting;
  with[count + 1] = NULL;
  // By its own path, not /proc/self/exe: the process is known by the name it is started as.
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    self[length] = '\0';
    execve(self, argv, with);
  }
  __libc_free(with);  // the program goes on as it is
#else
  (void)argv;
  (void)envp;
#endif
}
__attribute__((section(".preinit_array"), used)) static void (*const early_setup)(int, char**, char**) =
    use_the_c_library_allocator;

// For the processes WebKit starts (they inherit the environment), in every build.
__attribute__((constructor)) static void pass_the_allocator_on(void) { setenv("Malloc", "1", 1); }
#endif
