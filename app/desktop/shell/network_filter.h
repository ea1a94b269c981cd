// The start-up network filter: Corvelle turns off its own internet access as it starts.
//
// `install_network_filter` sets no_new_privs and loads a seccomp filter on every thread of
// the process (a library may have started threads before `main`) under which socket() for
// AF_INET, AF_INET6 and AF_PACKET fails with EACCES and io_uring_setup fails with ENOSYS
// (io_uring can open sockets without socket()). The filter is inherited by every process
// started afterwards. Unix and netlink sockets stay: D-Bus, the display and GLib need them.
// The launcher (launcher.h) must be started before, since what it starts must stay online.
#pragma once

namespace vault_shell {

// True when the filter is in force. When it cannot be installed the program still runs.
bool install_network_filter();

// The live check: true when this process is refused an internet socket.
bool internet_refused();

}  // namespace vault_shell
