#include "service.h"

#include <limits>

#include "base/text.h"
#include "secret_service_store.h"

namespace vault_service {

namespace fs = std::filesystem;
using vault_core::vault::Vault;

namespace {

std::chrono::steady_clock::time_point steady_now() { return std::chrono::steady_clock::now(); }

}  // namespace

Service::Service(Config config, Environment env)
    : config_(std::move(config)),
      monotonic_(env.monotonic ? std::move(env.monotonic) : MonotonicClock(steady_now)),
      calendar_(env.calendar ? std::move(env.calendar)
                             : std::make_shared<const vault_core::SystemClock>()),
      credentials_(env.credentials ? std::move(env.credentials)
                                   : std::make_shared<SecretServiceStore>()) {
  inner_.last_touch = monotonic_();
}

Service::Held::Held(Service& s)
    : service_(s), lock_(s.mutex_), exceptions_(std::uncaught_exceptions()) {
  if (service_.stopped_.load()) throw Stopped{};
}

Service::Held::~Held() {
  if (std::uncaught_exceptions() > exceptions_) service_.stopped_.store(true);
}

bool Service::Held::expired() {
  Inner& in = inner();
  if (!in.vault) return false;
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  const seconds limit = service_.config_.idle;
  // A limit that does not fit in nanoseconds cannot be reached by any elapsed time.
  constexpr auto kMaxSeconds =
      std::chrono::duration_cast<seconds>(nanoseconds(std::numeric_limits<nanoseconds::rep>::max()));
  if (limit >= kMaxSeconds) return false;
  const nanoseconds elapsed = service_.monotonic_() - in.last_touch;
  return elapsed > std::chrono::duration_cast<nanoseconds>(limit);
}

Vault* Service::Held::enter_records() {
  Inner& in = inner();
  if (expired()) in.drop_vault();
  in.last_touch = service_.monotonic_();
  return in.vault ? &*in.vault : nullptr;
}

bool Service::exists(const fs::path& folder) { return Vault::has_records(folder); }

void Service::opened(Vault vault) {
  Held held(*this);
  Inner& in = held.inner();
  in.drop_vault();
  in.vault.emplace(std::move(vault));
  in.opened = true;
  in.idle_locked = false;
  in.last_touch = monotonic_();
}

void Service::idle_tick() {
  Held held(*this);
  if (held.expired()) {
    held.inner().drop_vault();
    held.inner().idle_locked = true;
  }
}

bool Service::idle_check() {
  idle_tick();
  Held held(*this);
  return std::exchange(held.inner().idle_locked, false);
}

void Service::lock() {
  Held held(*this);
  held.inner().drop_vault();
}

void Service::keep_results(bool on) {
  Held held(*this);
  held.inner().keep = on;
  if (!on) held.inner().kept.clear();
}

bool Service::was_opened() {
  Held held(*this);
  return held.inner().opened;
}

Json Service::status() {
  Held held(*this);
  const bool here = exists(config_.dir);
  Json elsewhere = Json::array();
  if (!here)
    for (const fs::path& folder : config_.known)
      if (exists(folder)) elsewhere.push_back(display_path(folder));
  Json answer = Json::object();
  answer["dir"] = display_path(config_.dir);
  answer["exists"] = here;
  answer["found_elsewhere"] = std::move(elsewhere);
  answer["idle_lock_secs"] = config_.idle.count();
  answer["missing"] = !here && held.inner().opened;
  answer["unlocked"] = held.inner().vault.has_value();
  return answer;
}

fs::path records_dir(const fs::path& base) {
  const fs::path records = base / "Corvelle";
  std::error_code ec;
  const bool present = fs::symlink_status(records, ec).type() != fs::file_type::not_found && !ec;
  if (!present) {
    const fs::path legacy = base / "vault";
    std::error_code legacy_ec;
    if (fs::symlink_status(legacy, legacy_ec).type() == fs::file_type::directory)
      fs::rename(legacy, records, legacy_ec);
  }
  return records;
}

std::string display_path(const fs::path& path) { return vault_core::decode_lossy(path.native()); }

}  // namespace vault_service
