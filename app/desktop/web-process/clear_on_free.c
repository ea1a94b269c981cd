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
#if !defined(__SANITIZE_ADDRESS__)
// WebKit's libraries allocate, and so ask for "Malloc", while they are initialised: before the
// program's own code runs, and before the C library has set up the environment a program could
// change. So the program answers that question itself: its getenv (which every library calls)
// reads the environment as the C library's does, and has "Malloc" set in it from the start.
// (Under AddressSanitizer, WebKit uses the C library's allocator in the program anyway.)
extern char** environ;

char* getenv(const char* name) {
  if (strcmp(name, "Malloc") == 0) return (char*)"1";
  const size_t length = strlen(name);
  if (length == 0 || environ == NULL) return NULL;
  for (char** entry = environ; *entry != NULL; ++entry)
    if (strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return *entry + length + 1;
  return NULL;
}
#endif

// For the processes WebKit starts (they inherit the environment), in every build.
__attribute__((constructor)) static void pass_the_allocator_on(void) { setenv("Malloc", "1", 1); }
#endif
