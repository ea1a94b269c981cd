/*
 * Turns the environment's text into one StartupChoices. A given `vault_dir` is used as it stands
 * and leaves `other_dirs` empty; without one, the default records folder is settled first, because
 * the search for other folders takes it as input.
 */
#include "startup.h"

#include <glib.h>

#include <limits>

namespace vault_shell {

std::filesystem::path app_data_dir() {
  return std::filesystem::path(g_get_user_data_dir()) / std::string(kAppId);
}

std::uint64_t idle_limit(const char* value) {
  if (value == nullptr) return kDefaultIdleSecs;
  std::string_view text(value);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return kDefaultIdleSecs;
  std::uint64_t n = 0;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return kDefaultIdleSecs;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so `n * 10 + digit` never wraps. The 64-bit maximum ends in 5: at
    // a tenth of it, a digit 5 still passes and a 6 gives the default.
    if (n > (kMax - digit) / 10) return kDefaultIdleSecs;
    n = n * 10 + digit;
  }
  return n;
}

StartupChoices choose_startup(const std::filesystem::path& data_dir, const char* vault_dir,
                              const char* idle_secs,
                              std::filesystem::path (*default_records)(const std::filesystem::path&)) {
  StartupChoices c;
  if (vault_dir != nullptr) {
    c.records_dir = std::filesystem::path(vault_dir);
  } else {
    c.records_dir = default_records(data_dir);
    c.other_dirs = other_vault_dirs(c.records_dir, data_dir, kAppId);
  }
  c.idle_secs = idle_limit(idle_secs);
  return c;
}

}  // namespace vault_shell
