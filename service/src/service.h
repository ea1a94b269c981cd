// The command service: the one entry into the records.
//
// The shell hands every records command to `Service::call` as a request name and a JSON value of
// arguments and gets back either a JSON value or one error text meant for the user. The service
// holds at most one open vault behind one mutex and locks it after the idle limit. It is shared by
// reference between the shell's command handlers and its idle watch; every member function may be
// called from any thread at the same time.
//
// State (guarded by the one mutex, never touched without it):
//   vault        the open vault or none; dropping it wipes its data key
//   last_touch   monotonic time of the last activity (a request on the records, open or not)
//   opened       a vault was installed at least once in this run; never cleared
//   idle_locked  idleness dropped the vault and no idle_check has reported it yet
//   kept         what reads of the open vault have worked out (library/kept.h), and the answers
//                of read requests, kept while the vault stays open; dropped and wiped with the
//                vault, and in part by every write request for the kinds of objects it writes
//   keep         whether reads keep and reuse results (on unless turned off for a comparison)
//   ahead        whether the kept values are worked out ahead, in the background (on)
//   due          when the run of work ahead that is due starts (see "Work ahead" below), or none
//   due_today    the day the run due works the Budget tab's answers out for
//   planned      the keys of the answers the run due or running will still make
//   working      a worker thread runs
//   holding      the generation whose values the worker holds, until it has wiped them
// and, beside them, the generation: a count that goes up whenever what the worker reads may
// have changed (a vault installed or dropped, a write, what is kept turned off or on); it is
// only changed under the mutex, but read without it by the worker to cut its work short.
//
//   locked ──opened(vault)──▶ unlocked ──lock / expiry / idle tick──▶ locked
//
// Invariants:
//   1. At most one vault is held; installing one drops the one before. What is kept belongs
//      to the vault held: it never outlives it and is never used for another.
//   2. Slow work (key derivation, reading or copying a folder, the credential store) never runs
//      under the mutex: callers open a vault first and only hand it to `opened`.
//   3. The idle limit is strict and measured on a monotonic clock: an elapsed time equal to the
//      limit is not expired. A limit too large to count in nanoseconds never expires.
//   4. A fault (an exception) while the mutex is held leaves the state in doubt: the service then
//      stops, and every later request fails with kStopped, of the kind ErrorKind::stopped.
//   5. A run of work ahead is made under the mutex by the worker once it is due: a
//      Vault::reader of the records and a Kept that starts from the values kept already
//      (shared, read-only). The worker works the values out away from the mutex, and under
//      the mutex again installs each as it is made, only if the generation has not moved
//      since, so a write in between can never be undone. Once the budget inputs are made it
//      makes some of the Budget tab's answers on a second thread of its own, with a Kept lent
//      from the run's and a reader of its own, joined before the run ends. The worker holds the mutex only for
//      moments. Dropping a vault waits until the worker has wiped what it made: nothing of the
//      records outlives a lock, and the freed heap is handed back to the system after it. The
//      worker does not touch last_touch: its work is not the user's activity.
//
// Work ahead. The page opens on the statements after unlocking; the budget and the exports come
// with a later click. So once a vault is installed, and after writes, one worker thread works
// out what those read first, the Budget tab's answers included, and the click finds it kept.
// It starts at once after an unlock, and after a write only once the writes have paused
// (kQuiet): a burst of writes starts it once, after the burst. A read of an answer the worker
// plans to make waits for it (and ends the pause a run waits for) rather than working out a
// second copy beside it; any other value a request needs and is not kept yet it works out
// itself, as it would without the worker. A failure of the worker is dropped unreported; the request that
// needs the value reports it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "answer.h"
#include "base/date.h"
#include "base/json.h"
#include "credential_store.h"
#include "service_error.h"
#include "library/kept.h"
#include "library/reading.h"
#include "vault/object_kind.h"
#include "vault/vault.h"

namespace vault_service {

struct KeptAnswer;  // budget_tab.h

// The answer, or the text for the user with the kind of failure it reports.
using Reply = std::expected<Json, ServiceError>;

struct Config {
  std::filesystem::path dir;                // the records folder
  std::vector<std::filesystem::path> known;  // earlier records folders, in the shell's order
  std::chrono::seconds idle{300};           // idle limit; 0 allowed
};

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// What the service reads from the world besides the file system. Every member left empty takes
// the real one: the steady clock, the local calendar, the desktop's Secret Service.
struct Environment {
  MonotonicClock monotonic;
  std::shared_ptr<const vault_core::Clock> calendar;
  std::shared_ptr<CredentialStore> credentials;
};

inline constexpr std::string_view kLocked = "Corvelle is locked";
// Every request after a fault under the mutex answers this.
inline constexpr std::string_view kStopped =
    "A part of Corvelle stopped working, so your records were closed. Quit Corvelle and open it again.";

class Service {
 public:
  explicit Service(Config config, Environment env = {});
  // Cuts the worker short and waits for it.
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Runs the request of that exact name (request_table.h). Never throws.
  Reply serve(std::string_view name, const Json& args);
  // As serve, with a failure as its text alone.
  Answer call(std::string_view name, const Json& args);
  // As call, for a caller that sends the answer on as text: the text is exactly json::dump of
  // call's answer. The file-making requests write theirs without building a JSON value, so a
  // file of many megabytes is held as its bytes and its answer's text, never more.
  TextAnswer call_text(std::string_view name, const Json& args);

  const Config& config() const { return config_; }
  // Today's local calendar date (or the injected one).
  vault_core::Date today() const { return calendar_->today(); }
  // Where the device key is kept. Calls on it are slow: make them outside the mutex where the
  // request allows it.
  CredentialStore& credentials() const { return *credentials_; }

  // True when an entry named "VAULT" exists in the folder (file, folder, link); errors give false.
  static bool exists(const std::filesystem::path& folder);

  // Installs a vault opened outside the mutex; the one open before is dropped.
  void opened(vault_core::vault::Vault vault);
  // The idle watch's expiry: drops an expired vault and remembers that idleness locked it.
  void idle_tick();
  // Runs idle_tick, then answers (and clears) whether idleness locked the vault since last asked.
  bool idle_check();
  // Drops the open vault, if any; no activity, no idle flag.
  void lock();
  // Whether a vault was installed at some point in this run.
  bool was_opened();
  // The lock screen's view of the state, read whole under the mutex; no expiry, no activity.
  Json status();

  // The rule every request on the records follows: under the mutex, drop an expired vault,
  // record the activity, answer "Corvelle is locked" without a vault, else run `work` on it while
  // the mutex is still held. `work` returns std::expected<T, std::string> (core errors already
  // turned into their texts) and must not call the service, nor change what reads rest on
  // (the statements and the single records: writes of those go through with_write).
  template <class Work>
  auto with_vault(Work&& work) -> std::invoke_result_t<Work&, vault_core::vault::Vault&> {
    using Result = std::invoke_result_t<Work&, vault_core::vault::Vault&>;
    Held held(*this);
    vault_core::vault::Vault* vault = held.enter_records();
    if (vault == nullptr) return Result(std::unexpect, std::string(kLocked));
    return work(*vault);
  }

  // As with_vault, for a read: `work` is handed the vault together with what is kept of it
  // (library/reading.h), so that the library's reads answer from the kept values; it runs
  // with the mutex held, which guards them. `work` must not write to the records.
  template <class Work>
  auto with_kept(Work&& work) -> std::invoke_result_t<Work&, vault_core::library::Reading> {
    using Result = std::invoke_result_t<Work&, vault_core::library::Reading>;
    Held held(*this);
    vault_core::vault::Vault* vault = held.enter_records();
    if (vault == nullptr) return Result(std::unexpect, std::string(kLocked));
    return work(held.reading(*vault));
  }

  // As with_kept, for a read request whose whole answer depends on nothing but the records and
  // `key` (which names the request and everything else it depends on): a kept answer is given
  // again, a new one is kept when it is not an error.
  template <class Work>
  Answer read_kept(std::string key, Work&& work) {
    Held held(*this);
    vault_core::vault::Vault* vault = held.enter_records();
    if (vault == nullptr) return std::unexpected(std::string(kLocked));
    if (!held.inner().keep) return work(vault_core::library::Reading(*vault));
    vault_core::library::Kept& kept = held.inner().kept;
    if (const Json* answer = kept.answer(key)) return *answer;
    if (held.await_answer(key)) {
      vault = held.enter_records();
      if (vault == nullptr) return std::unexpected(std::string(kLocked));
      if (!held.inner().keep) return work(vault_core::library::Reading(*vault));
      if (const Json* answer = kept.answer(key)) return *answer;
    }
    Answer answer = work(vault_core::library::Reading(*vault, &kept));
    if (answer) {
      held.inner().planned.erase(key);
      kept.keep_answer(std::move(key), *answer);
    }
    return answer;
  }

  // As with_vault, for a write of objects of the given kinds: it reads the records themselves,
  // and what was kept of those kinds is dropped afterwards, whether the write succeeded or not
  // (a failed write may have changed some objects).
  template <class Work>
  auto with_write(std::initializer_list<vault_core::vault::ObjectKind> kinds, Work&& work)
      -> std::invoke_result_t<Work&, vault_core::vault::Vault&> {
    using Result = std::invoke_result_t<Work&, vault_core::vault::Vault&>;
    Held held(*this);
    vault_core::vault::Vault* vault = held.enter_records();
    if (vault == nullptr) return Result(std::unexpect, std::string(kLocked));
    held.records_change();
    struct Drop {
      Held& held;
      std::initializer_list<vault_core::vault::ObjectKind> kinds;
      ~Drop() {
        held.inner().kept.changed(kinds);
        held.start_work(kQuiet);
      }
    } drop{held, kinds};
    return work(*vault);
  }

  // Whether reads keep and reuse what they work out (on from the start). Turning it off drops
  // and wipes what is kept; answers are the same either way.
  void keep_results(bool on);
  // Whether the kept values are worked out ahead, in the background (on from the start). Off,
  // reads work them out when they are first asked for.
  void work_ahead(bool on);
  // Waits until the work ahead is done and none is due. For tests and benchmarks.
  void settle();

  // Thrown out of the state functions once the service has stopped; `call` answers kStopped.
  struct Stopped {};

 private:
  // How long writes must pause before the work ahead starts again after them.
  static constexpr std::chrono::milliseconds kQuiet{200};

  // One run of work ahead: a reader of the records as they were at `generation`, and what is
  // made of them, starting from what was kept then; the Budget tab's answers are for `today`.
  struct Run {
    Run(std::uint64_t g, vault_core::vault::Vault r, vault_core::Date t)
        : generation(g), reader(std::move(r)), today(t) {}
    std::uint64_t generation;
    vault_core::vault::Vault reader;
    vault_core::Date today;
    vault_core::library::Kept made;  // dropped, and wiped, before the reader's key
    // The second lane's own reader of the same records and its own values, lent from `made`
    // once the budget inputs are (see work_out); dropped, and wiped, before everything above.
    std::optional<vault_core::vault::Vault> beside_reader;
    vault_core::library::Kept beside;
  };

  struct Inner {
    std::optional<vault_core::vault::Vault> vault;
    vault_core::library::Kept kept;  // empty while no vault is held
    bool keep = true;
    bool ahead = true;
    std::optional<std::chrono::steady_clock::time_point> due;
    vault_core::Date due_today{};
    std::set<std::string> planned;
    bool working = false;
    std::optional<std::uint64_t> holding;
    std::chrono::steady_clock::time_point last_touch;
    bool opened = false;
    bool idle_locked = false;
  };

  // The mutex, held for one scope. A fault that leaves the scope by an exception stops the
  // service, since the state may be half changed.
  class Held {
   public:
    explicit Held(Service& s);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Inner& inner() { return service_.inner_; }
    // Expiry, activity, and the open vault (nullptr when locked).
    vault_core::vault::Vault* enter_records();
    // A read of `vault` (the one held) that answers from what is kept, unless keeping is off;
    // the kept values are the mutex's, so it is of use only while this scope holds it.
    vault_core::library::Reading reading(const vault_core::vault::Vault& vault) {
      Inner& in = inner();
      return vault_core::library::Reading(vault, in.keep ? &in.kept : nullptr);
    }
    bool expired();
    // Wipes what was kept and drops the vault, then waits until the worker has wiped what it
    // made of it (the mutex released meanwhile, so another vault may be open by the end).
    void drop_vault();
    // What the worker reads may have changed: its work so far, and the run due, are of no use.
    void records_change();
    // Makes a run over the records as they are now due `after` from now, and starts the worker
    // if none runs.
    void start_work(std::chrono::milliseconds after = {});
    // When the worker plans to make the answer filed under `key`: ends a pause it waits for,
    // waits (the mutex released meanwhile) until the answer is kept or no longer planned, and
    // answers true; else false at once. Nothing held before it may be used after a true.
    bool await_answer(const std::string& key);
    // Waits, the mutex released meanwhile, until `done` holds or the service has stopped.
    template <class Done>
    void wait(Done done) {
      service_.settled_.wait(lock_, [&] { return done() || service_.stopped_.load(); });
    }
    // Waits, the mutex released meanwhile, until `until` or a change of the worker's state.
    void wait_until(std::chrono::steady_clock::time_point until) {
      service_.settled_.wait_until(lock_, until);
    }

   private:
    Service& service_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // Runs `work` the way every request runs: nothing once stopped, a fault answered by a text.
  template <class T, class Work>
  std::expected<T, ServiceError> guarded(std::string_view name, Work&& work);

  const Config config_;
  MonotonicClock monotonic_;
  std::shared_ptr<const vault_core::Clock> calendar_;
  std::shared_ptr<CredentialStore> credentials_;
  // The worker's loop: one run of work ahead after another, until none is due.
  void work();
  // One run's work: the values, each installed as it is made.
  void work_out(Run& run);
  // Under the mutex, unless the run is of no use any more: gives the kept values what `made`
  // (the run's or its second lane's) has made so far, and marks `done` as no longer planned
  // and `more` as planned; false once the run is of no use.
  bool install(Run& run, vault_core::library::Kept& made, const std::string& done = {},
               const std::string& more = {});
  // Makes `answers` in order from the run's second lane, each installed as it is made, unless
  // a request has made it first. Never throws: what it fails to make, a request works out.
  void make_beside(Run& run, const std::vector<KeptAnswer>& answers) noexcept;
  std::mutex mutex_;
  std::condition_variable settled_;  // the worker's state changed, or the service stopped
  Inner inner_;
  std::atomic<std::uint64_t> generation_{0};
  std::thread worker_;  // joinable while it runs and after, until the next start joins it
  std::atomic<bool> stopped_{false};
};

// The default records folder below the shell's per-user data folder (renames a legacy "vault").
std::filesystem::path records_dir(const std::filesystem::path& base);

// A path as the user reads it: its native text, with bytes that are not UTF-8 replaced.
std::string display_path(const std::filesystem::path& path);

}  // namespace vault_service
