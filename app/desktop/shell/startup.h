// The choices made once at start-up, before any command is handled: the per-user data folder,
// the records folder, the earlier records folders and the idle limit. They come from the
// environment (`VAULT_DIR`, `VAULT_IDLE_SECS`, and XDG_DATA_HOME through GLib) and never
// change while the process runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "backend.h"

namespace vault_shell {

inline constexpr std::string_view kAppId = "org.corvelle.vault";
inline constexpr std::uint64_t kDefaultIdleSecs = 300;

// The per-user application data folder: GLib's user data folder joined with the identifier.
// Computed, not created.
std::filesystem::path app_data_dir();

// The idle limit from the text of `VAULT_IDLE_SECS` (nullptr when unset): an optional single
// "+" then ASCII digits and nothing else, fitting 64 bits; anything else gives 300.
std::uint64_t idle_limit(const char* value);

struct StartupChoices {
  std::filesystem::path records_dir;
  FolderList other_dirs;  // empty when VAULT_DIR is set
  std::uint64_t idle_secs = kDefaultIdleSecs;
};

// `vault_dir` is VAULT_DIR's value as given (nullptr when unset; an empty value counts as
// set); `default_records` gives the records folder inside the data folder when it is unset.
StartupChoices choose_startup(const std::filesystem::path& data_dir, const char* vault_dir,
                              const char* idle_secs,
                              std::filesystem::path (*default_records)(const std::filesystem::path&));

}  // namespace vault_shell
