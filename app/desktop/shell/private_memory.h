// Keeps the process's memory to itself. The unlocked records' key and plaintext live in this
// process's memory; a core file, or another process of the same user attaching to it, would
// carry them out. A process that is not dumpable writes no core file, and only root can
// attach to it or read its memory.
#pragma once

namespace vault_shell {

// Turns off core files (RLIMIT_CORE 0) and marks the process not dumpable. True when both
// took effect; the program runs on either way.
bool keep_memory_private();

}  // namespace vault_shell
