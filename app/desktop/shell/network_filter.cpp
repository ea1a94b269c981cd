/*
 * Denies the process internet sockets with a libseccomp filter that allows whatever its few rules
 * don't name, and offers a probe that tries to open such a socket.
 */
#include "network_filter.h"

#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace vault_shell {

bool install_network_filter() {
  // The kernel lets an unprivileged process load a filter only after this is set, and it cannot be
  // unset.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
  if (ctx == nullptr) return false;
  bool ok = seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
  // Only the low 32 bits are the family: compare those, so high bits cannot slip past.
  for (int family : {AF_INET, AF_INET6, AF_PACKET})
    ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socket), 1,
                                SCMP_A0(SCMP_CMP_MASKED_EQ, 0xffffffffu, static_cast<scmp_datum_t>(family))) == 0;
  // ENOSYS makes io_uring look absent from the kernel, so a caller can fall back to ordinary
  // calls.
  ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(io_uring_setup), 0) == 0;
  ok = ok && seccomp_load(ctx) == 0;
  seccomp_release(ctx);
  return ok;
}

bool internet_refused() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return true;
}

}  // namespace vault_shell
