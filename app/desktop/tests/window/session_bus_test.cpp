#include "session_bus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vault_shell {
namespace {

namespace fs = std::filesystem;

// Sets a variable for one test and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* was = std::getenv(name)) before_ = was;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (before_)
      setenv(name_, before_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

std::optional<std::string> bus_address() {
  const char* value = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// GLib would otherwise fork the program to run a `dbus-launch` that is not there. The address
// is set only when no bus can be found, and never hides one that could.
TEST(SessionBus, NamedOnlyWhereNoneCanBeFound) {
  struct Case {
    const char* name;
    std::optional<std::string> address;  // DBUS_SESSION_BUS_ADDRESS as the session has it
    bool launcher;                       // a dbus-launch on PATH
    bool socket;                         // something at <runtime>/bus
    bool named;
  };
  const Case cases[] = {
      {"nothing to find", std::nullopt, false, false, true},
      {"an address given", "unix:path=/elsewhere", false, false, false},
      {"an empty address given", "", false, false, false},
      {"dbus-launch could find one", std::nullopt, true, false, false},
      {"a bus in the runtime folder", std::nullopt, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = fs::temp_directory_path() / ("corvelle-bus-" + std::to_string(getpid()));
    // Characters an address must escape.
    const fs::path runtime = root / "run time;1";
    const fs::path bin = root / "bin";
    fs::create_directories(runtime);
    fs::create_directories(bin);
    if (c.launcher) {
      std::ofstream(bin / "dbus-launch") << "#!/bin/sh\nexit 1\n";
      fs::permissions(bin / "dbus-launch", fs::perms::owner_all);
    }
    if (c.socket) std::ofstream(runtime / "bus") << "";
    {
      ScopedEnv path("PATH", bin.string());
      ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
      name_absent_session_bus(runtime);
      if (!c.named) {
        EXPECT_EQ(bus_address(), c.address);
      } else {
        ASSERT_TRUE(bus_address());
        EXPECT_TRUE(g_dbus_is_address(bus_address()->c_str())) << *bus_address();
        // The address names the runtime folder's socket, where GLib would look for it.
        gchar* socket = g_dbus_address_escape_value((runtime / "bus").c_str());
        EXPECT_EQ(*bus_address(), std::string("unix:path=") + socket);
        g_free(socket);
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        EXPECT_EQ(bus, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(std::string(error->message).find("dbus-launch"), std::string::npos)
            << error->message;
        g_clear_error(&error);
      }
    }
    fs::remove_all(root);
  }
}

}  // namespace
}  // namespace vault_shell
