// The D-Bus session bus where a session has none to offer.
#pragma once

#include <filesystem>

namespace vault_shell {

// When DBUS_SESSION_BUS_ADDRESS is unset, GLib looks for the bus's socket in the user's runtime
// folder and, failing that, runs `dbus-launch` to find or start one. Where that program is not
// installed either, the answer is always "no bus", but GLib finds it out anew each time something
// asks, by forking the program to run what is not there: GTK and WebKit each ask while the
// window starts, and a fork of a process this size takes tens of milliseconds. In exactly that
// case this names the runtime folder's socket as the address: asking fails at once, as it would
// have, and a bus that appears there later is still reached. Anything else is left alone.
// `runtime_dir` is the user's runtime folder as GLib has it (g_get_user_runtime_dir).
void name_absent_session_bus(const std::filesystem::path& runtime_dir);

}  // namespace vault_shell
