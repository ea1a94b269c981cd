#include "service.h"

#include <sys/resource.h>
#include <unistd.h>

#include <limits>

#include "base/text.h"
#include "library/budget_figures.h"
#include "library/budget_inputs.h"
#include "library/lines.h"
#include "library/statements.h"
#include "secret_service_store.h"

namespace vault_service {

namespace fs = std::filesystem;
using vault_core::vault::Vault;

namespace {

// The worker's nice value: a weight of about a third of a request's.
constexpr int kWorkNice = 5;

std::chrono::steady_clock::time_point steady_now() { return std::chrono::steady_clock::now(); }

// What the statements' page leaves to a later click reads first: the budget's inputs, the bills
// two of its figures share, and the lines the exports and spending rows list. A failure ends
// the run; what was made stays.
void work_out(const Vault& reader, const std::function<bool()>& stopped) {
  using namespace vault_core::library;
  (void)(summaries(reader) && !stopped() && budget_inputs(reader) && !stopped() &&
         vault_core::library::budget_bills(reader) && !stopped() && lines(reader));
}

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

Service::~Service() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    inner_.ahead = false;
    ++generation_;
    inner_.next.reset();
  }
  if (worker_.joinable()) worker_.join();
}

Service::Held::Held(Service& s)
    : service_(s), lock_(s.mutex_), exceptions_(std::uncaught_exceptions()) {
  if (service_.stopped_.load()) throw Stopped{};
}

Service::Held::~Held() {
  if (std::uncaught_exceptions() > exceptions_) {
    service_.stopped_.store(true);
    service_.settled_.notify_all();
  }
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
  if (expired()) drop_vault();
  in.last_touch = service_.monotonic_();
  return in.vault ? &*in.vault : nullptr;
}

void Service::Held::drop_vault() {
  Inner& in = inner();
  if (in.vault) {
    in.kept.clear();
    in.vault.reset();
    records_change();
    const std::uint64_t dropped = service_.generation_;
    // Meanwhile another thread may install a vault, which the worker may then start on.
    wait([&] { return !in.working || (in.holding && *in.holding >= dropped); });
  }
  // A worker with nothing left to do has left the mutex for good; no thread outlives a lock.
  if (!in.working && service_.worker_.joinable()) service_.worker_.join();
}

void Service::Held::records_change() {
  ++service_.generation_;
  inner().next.reset();
}

void Service::Held::start_work() {
  Inner& in = inner();
  if (!in.vault || !in.keep || !in.ahead) return;
  // The work ahead only saves time: without memory or a thread for it, the requests work the
  // values out themselves (and a write's scope, which starts it, must not throw).
  try {
    const std::uint64_t generation = service_.generation_;
    in.next = std::make_unique<Run>(generation, in.vault->reader([&s = service_, generation] {
      return s.generation_ != generation;
    }));
    in.kept.lend(in.next->made);
    if (in.working) return;  // it takes the run at its next turn
    if (service_.worker_.joinable()) service_.worker_.join();  // an earlier run's, done
    service_.worker_ = std::thread([&s = service_] { s.work(); });
    in.working = true;
  } catch (...) {
    in.next.reset();
  }
}

void Service::work() {
  // The requests that come meanwhile get most of a core they share with the worker. Not the
  // idle class: a lock waits for the worker's current step, and under load an idle-class thread
  // may wait seconds for a core (nor could it leave that class again without privileges).
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkNice);
  try {
    for (;;) {
      std::unique_ptr<Run> run;
      {
        Held held(*this);
        Inner& in = held.inner();
        in.holding.reset();
        settled_.notify_all();
        if (!in.next || held.expired()) {
          in.next.reset();
          in.working = false;
          return;
        }
        run = std::move(in.next);
        in.holding = run->generation;
      }
      const auto stopped = [&] { return generation_ != run->generation; };
      try {
        vault_core::library::Kept::Use use(run->made, run->reader);
        work_out(run->reader, stopped);
      } catch (...) {
        // Unreported, as every failure of the work ahead; what was made so far may stay.
      }
      {
        Held held(*this);
        if (!stopped() && !held.expired()) held.inner().kept.take_missing(run->made);
        run->made.release_shared();
      }
      run.reset();  // what was not taken is wiped away from the mutex
    }
  } catch (...) {
    // The service stopped (Held throws once it has): it answers nothing from now on.
  }
}

bool Service::exists(const fs::path& folder) { return Vault::has_records(folder); }

void Service::opened(Vault vault) {
  Held held(*this);
  Inner& in = held.inner();
  while (in.vault) held.drop_vault();
  in.vault.emplace(std::move(vault));
  held.records_change();
  in.opened = true;
  in.idle_locked = false;
  in.last_touch = monotonic_();
  held.start_work();
}

void Service::idle_tick() {
  Held held(*this);
  if (held.expired()) {
    // Set before the drop waits: an unlock meanwhile clears it.
    held.inner().idle_locked = true;
    held.drop_vault();
  }
}

bool Service::idle_check() {
  idle_tick();
  Held held(*this);
  return std::exchange(held.inner().idle_locked, false);
}

void Service::lock() {
  Held held(*this);
  held.drop_vault();
}

void Service::keep_results(bool on) {
  Held held(*this);
  held.inner().keep = on;
  if (!on) held.inner().kept.clear();
  held.records_change();
  held.start_work();
}

void Service::work_ahead(bool on) {
  Held held(*this);
  held.inner().ahead = on;
  held.records_change();
  held.start_work();
}

void Service::settle() {
  Held held(*this);
  held.wait([&] { return !held.inner().working; });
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
