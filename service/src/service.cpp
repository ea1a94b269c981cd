#include "service.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "base/text.h"
#include "budget_tab.h"
#include "library/budget_figures.h"
#include "library/budget_inputs.h"
#include "library/lines.h"
#include "library/statements.h"
#include "secret_service_store.h"

namespace vault_service {

namespace fs = std::filesystem;
using vault_core::vault::Vault;

namespace {

std::chrono::steady_clock::time_point steady_now() { return std::chrono::steady_clock::now(); }

// Hands the heap that dropped records leave free back to the system: wiped, it holds nothing of
// them, but it would stay the process's. Called without the service's mutex, as it may take a
// moment, but one call at a time: the first call may set the allocator's state up, which is not
// safe to race (two locks at once crashed it where the allocator is replaced, as under a
// sanitizer).
void hand_back_memory() {
  static std::mutex one_at_a_time;
  std::lock_guard<std::mutex> guard(one_at_a_time);
  (void)::malloc_trim(0);
}

// While records are open, blocks of up to kLargeBlock (the lists of every row) come from the
// heaps, and the free top of a heap stays for the next use up to twice that: what the allocator
// settles on by itself once large blocks have come and gone, fixed from the start. Trimming hands
// back the free blocks inside every heap and the top of the main one, but not the free top of a
// worker thread's heap, which goes back only as blocks are freed past the top threshold: a lock
// lowers it while it drops the records.
constexpr int kLargeBlock = 32 << 20;
void heap_kept_for_reuse() {
  (void)::mallopt(M_MMAP_THRESHOLD, kLargeBlock);
  (void)::mallopt(M_TRIM_THRESHOLD, 2 * kLargeBlock);
}
void heap_given_back_as_freed() { (void)::mallopt(M_TRIM_THRESHOLD, 128 << 10); }

}  // namespace

Service::Service(Config config, Environment env)
    : config_(std::move(config)),
      monotonic_(env.monotonic ? std::move(env.monotonic) : MonotonicClock(steady_now)),
      calendar_(env.calendar ? std::move(env.calendar)
                             : std::make_shared<const vault_core::SystemClock>()),
      credentials_(env.credentials ? std::move(env.credentials)
                                   : std::make_shared<SecretServiceStore>()) {
  inner_.last_touch = monotonic_();
  heap_kept_for_reuse();
}

Service::~Service() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    inner_.ahead = false;
    ++generation_;
    inner_.due.reset();
    inner_.planned.clear();
    settled_.notify_all();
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
  Inner& in = inner();
  ++service_.generation_;
  in.due.reset();
  in.planned.clear();
  service_.settled_.notify_all();
}

void Service::Held::start_work(std::chrono::milliseconds after) {
  Inner& in = inner();
  if (!in.vault || !in.keep || !in.ahead) return;
  // The work ahead only saves time: without memory or a thread for it, the requests work the
  // values out themselves (and a write's scope, which starts it, must not throw).
  try {
    in.due_today = service_.today();
    in.planned.clear();
    for (const KeptAnswer& answer : budget_tab_answers(in.due_today)) in.planned.insert(answer.key);
    in.due = steady_now() + after;
    service_.settled_.notify_all();
    if (in.working) return;  // it takes the run at its next turn
    if (service_.worker_.joinable()) service_.worker_.join();  // an earlier run's, done
    service_.worker_ = std::thread([&s = service_] { s.work(); });
    in.working = true;
  } catch (...) {
    in.due.reset();
    in.planned.clear();
  }
}

bool Service::Held::await_answer(const std::string& key) {
  Inner& in = inner();
  if (!in.working || !in.planned.contains(key)) return false;
  // A read ends the pause after writes: the user has moved on to what the worker makes.
  if (in.due) {
    in.due = steady_now();
    service_.settled_.notify_all();
  }
  const std::uint64_t generation = service_.generation_;
  wait([&] { return service_.generation_ != generation || !in.planned.contains(key); });
  if (service_.stopped_.load()) throw Stopped{};
  return true;
}

bool Service::install(Run& run, vault_core::library::Kept& made, const std::string& done,
                      const std::string& more) {
  Held held(*this);
  if (generation_ != run.generation || held.expired()) return false;
  Inner& in = held.inner();
  in.kept.share_missing(made);
  if (!done.empty()) in.planned.erase(done);
  if (!more.empty()) in.planned.insert(more);
  settled_.notify_all();
  return true;
}

void Service::make_beside(Run& run, const std::vector<KeptAnswer>& answers) noexcept {
  try {
    const vault_core::library::Reading from(*run.beside_reader, &run.beside);
    for (const KeptAnswer& answer : answers) {
      {
        Held held(*this);
        if (generation_ != run.generation) return;
        if (!held.inner().planned.contains(answer.key)) continue;
      }
      Answer made = answer.make(from);
      if (made) run.beside.keep_answer(answer.key, std::move(*made));
      if (!install(run, run.beside, answer.key)) return;
    }
  } catch (...) {
    // Unreported, as every failure of the work ahead (the service may have stopped meanwhile).
  }
}

void Service::work_out(Run& run) {
  namespace library = vault_core::library;
  const auto stopped = [&] { return generation_ != run.generation; };
  const auto planned = [&](const std::string& key) {
    Held held(*this);
    return !stopped() && held.inner().planned.contains(key);
  };
  // What the statements' page leaves to a later click reads first: the budget's inputs, the
  // Budget tab's answers, and the lines the exports list. A failure ends the run; what was made
  // stays.
  // The run's reads answer from, and fill, the run's own Kept, which only this thread touches.
  const library::Reading from(run.reader, &run.made);
  if (!library::summaries(from) || !install(run, run.made)) return;
  if (!library::budget_inputs(from) || !install(run, run.made)) return;
  std::vector<KeptAnswer> answers = budget_tab_answers(run.today);
  // The answers that read only what is kept by now are made on a second lane at the same time,
  // with a Kept and a reader of its own (a Kept is one thread's, as a Vault is): the users'
  // machines have a second core, which the requests leave idle while they wait for these.
  const auto first_beside = std::stable_partition(
      answers.begin(), answers.end(), [](const KeptAnswer& answer) { return !answer.beside; });
  std::vector<KeptAnswer> beside(std::make_move_iterator(first_beside),
                                 std::make_move_iterator(answers.end()));
  answers.erase(first_beside, answers.end());
  std::thread lane;
  // Joined on every way out: the lane uses the run, which the caller wipes after this returns.
  struct Join {
    std::thread& lane;
    ~Join() {
      if (lane.joinable()) lane.join();
    }
  } join{lane};
  try {
    run.beside_reader.emplace(
        run.reader.reader([this, generation = run.generation] { return generation_ != generation; }));
    run.made.lend(run.beside);
    lane = std::thread([this, &run, &beside] { make_beside(run, beside); });
  } catch (...) {
    // Without a thread the answers are made one after the other, as on one core.
    answers.insert(answers.end(), std::make_move_iterator(beside.begin()),
                   std::make_move_iterator(beside.end()));
  }
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const std::string key = answers[i].key;
    if (!planned(key)) continue;
    Answer made = answers[i].make(from);
    std::string more;
    if (made && answers[i].key.starts_with("budget_week")) {  // the spending rows beside it
      if (std::optional<KeptAnswer> spending = budget_tab_spending(*made)) {
        more = spending->key;
        auto rules = std::find_if(answers.begin(), answers.end(), [](const KeptAnswer& a) {
          return a.key == "merchant_rules";
        });
        answers.insert(rules, std::move(*spending));
      }
    }
    if (made) run.made.keep_answer(key, std::move(*made));
    if (!install(run, run.made, key, more)) return;
  }
  if (lane.joinable()) lane.join();
  if (library::lines(from)) (void)install(run, run.made);
}

void Service::work() {
  // The worker runs at the requests' own priority: a read of an answer it plans waits for it,
  // and a lowered priority could not be raised again without privileges while one does.
  try {
    for (;;) {
      std::unique_ptr<Run> run;
      {
        Held held(*this);
        Inner& in = held.inner();
        in.holding.reset();
        settled_.notify_all();
        if (!in.due || !in.vault || held.expired()) {
          in.due.reset();
          in.planned.clear();
          in.working = false;
          return;
        }
        if (steady_now() < *in.due) {
          held.wait_until(*in.due);
          continue;
        }
        in.due.reset();
        try {
          const std::uint64_t generation = generation_;
          run = std::make_unique<Run>(generation,
                                      in.vault->reader([this, generation] {
                                        return generation_ != generation;
                                      }),
                                      in.due_today);
          in.kept.lend(run->made);
        } catch (...) {
          // Without memory for the run the requests work the values out themselves.
          run.reset();
          in.planned.clear();
          continue;
        }
        in.holding = run->generation;
      }
      const auto stopped = [&] { return generation_ != run->generation; };
      try {
        work_out(*run);
      } catch (...) {
        // Unreported, as every failure of the work ahead; what was made so far may stay.
      }
      {
        Held held(*this);
        Inner& in = held.inner();
        if (!stopped()) {
          if (!held.expired()) {
            in.kept.take_missing(run->made);
            in.kept.take_missing(run->beside);
          }
          in.planned.clear();  // what was not made, a request works out itself
        }
        run->made.release_shared();
        run->beside.release_shared();
        settled_.notify_all();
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
  {
    Held held(*this);
    if (!held.expired()) return;
    // Set before the drop waits: an unlock meanwhile clears it.
    held.inner().idle_locked = true;
    heap_given_back_as_freed();
    held.drop_vault();
  }
  hand_back_memory();
  heap_kept_for_reuse();
}

bool Service::idle_check() {
  idle_tick();
  Held held(*this);
  return std::exchange(held.inner().idle_locked, false);
}

void Service::lock() {
  {
    Held held(*this);
    heap_given_back_as_freed();
    held.drop_vault();
  }
  hand_back_memory();
  heap_kept_for_reuse();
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
  if (held.inner().due) {
    held.inner().due = steady_now();
    settled_.notify_all();
  }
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
