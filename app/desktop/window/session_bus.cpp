#include "session_bus.h"

#include <gio/gio.h>

#include <string>
#include <system_error>

namespace vault_shell {

void name_absent_session_bus(const std::filesystem::path& runtime_dir) {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  if (gchar* launch = g_find_program_in_path("dbus-launch")) {
    g_free(launch);
    return;
  }
  const std::filesystem::path bus = runtime_dir / "bus";
  // Anything there, or a folder that cannot be looked into, is for GLib to judge, as it would.
  std::error_code error;
  if (std::filesystem::symlink_status(bus, error).type() != std::filesystem::file_type::not_found)
    return;
  gchar* escaped = g_dbus_address_escape_value(bus.c_str());
  g_setenv("DBUS_SESSION_BUS_ADDRESS", (std::string("unix:path=") + escaped).c_str(), TRUE);
  g_free(escaped);
}

}  // namespace vault_shell
