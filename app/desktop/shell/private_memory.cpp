/*
 * Applies two process settings, trying the second even when the first fails, and reports whether
 * both succeeded.
 */
#include "private_memory.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace vault_shell {

bool keep_memory_private() {
  const rlimit none{0, 0};
  const bool no_core = ::setrlimit(RLIMIT_CORE, &none) == 0;
  const bool not_dumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  return no_core && not_dumpable;
}

}  // namespace vault_shell
