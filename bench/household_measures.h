// Shared by the household benchmarks: one service over the household's ten years of records
// (bench/household_bench_data.h), unlocked with the real key derivation, and the clocks and
// memory figures they report beside Google Benchmark's own.
#pragma once

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "household_bench_data.h"
#include "service_bench_data.h"

namespace vault_core::bench::household {

inline constexpr const char* kPassphrase = "correct horse battery staple";

// save_budget_plan's arguments for the household: limits, a debt and goals on its accounts.
inline constexpr const char* kPlanArgs = R"({"plan":{
    "limits":[{"name":"Food","categories":["Groceries","Dining"],"monthly":"1400"},
              {"name":"Bills","categories":["Utilities","Subscriptions"],"monthly":"450","rollover":true,"rollover_since":"2020-01"}],
    "debts":[{"name":"Car loan","balance":"9000","apr":"6.5","minimum":"250"}],
    "debt_monthly":"400",
    "goals":[{"name":"Cushion","kind":"savings","target":"30000","by":"2027-06-30","account":"Savings"},
             {"name":"Debt free","kind":"debt","by":"2028-12-31"}]}})";

inline double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Processor time of every thread of this process, in ms.
inline double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Heap bytes in use (small blocks and mapped ones).
inline double heap_bytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// The resident size, and the most it has been since reset_peak_resident(), in bytes.
inline double resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}
inline double peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr) * 1024;
  return 0;
}
inline void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline constexpr double kMiB = 1024.0 * 1024.0;

struct Request {
  std::string name;
  vault_service::Json args;
};

// One service over the household's records, shared by every benchmark of a run.
struct Household {
  BenchFolder folder;
  std::vector<File> files = statements();
  double csv = static_cast<double>(csv_bytes(files));
  std::unique_ptr<vault_service::Service> service;
  std::string week_end;  // the last day of the week the Budget tab shows by default

  Household() {
    auto vault = vault::Vault::create_with(folder.path, kPassphrase, vault::kDefaultKdf).value();
    fill(vault, files);
    service = service_over(folder.path, std::move(vault));
    if (!service->call("save_budget_plan", json::parse(kPlanArgs).value())) std::abort();
    auto week = service->call("budget_week", json::parse(R"({"as_of":null})").value());
    if (!week) std::abort();
    week_end = (*week)["end"].get<std::string>();
  }

  // What the Budget tab sends when it opens: the plan, the week, then each panel's own request
  // as it mounts (the spending rows of the week's month up to its last day).
  std::vector<Request> budget_tab() const {
    using vault_service::Json;
    const auto parsed = [](const char* text) { return json::parse(text).value(); };
    const std::string from = week_end.substr(0, 8) + "01";
    return {{"budget_plan", Json::object()},
            {"budget_week", parsed(R"({"as_of":null})")},
            {"budget_safe", Json::object()},
            {"budget_odd", Json::object()},
            {"budget_income", Json::object()},
            {"budget_goals", Json::object()},
            {"goal_accounts", Json::object()},
            {"spending_rows", Json{{"from", from}, {"to", week_end}}},
            {"merchant_rules", Json::object()},
            {"budget_bills", Json::object()},
            {"budget_trends", parsed(R"({"months":3})")}};
  }
  // What the Statements tab, where the page opens, sends to load.
  static std::vector<Request> statements_tab() {
    using vault_service::Json;
    return {{"statements", Json::object()}, {"months", Json::object()},
            {"profiles", Json::object()}};
  }

  // Sends the requests one after the other, as the page does; false when one fails.
  bool run(const std::vector<Request>& sequence) {
    for (const Request& r : sequence)
      if (!service->call(r.name, r.args)) return false;
    return true;
  }
  bool lock() { return service->call("lock", vault_service::Json::object()).has_value(); }
  bool unlock() {
    return service->call("unlock", vault_service::Json{{"passphrase", kPassphrase}}).has_value();
  }
};

inline Household& household() {
  static Household h;
  return h;
}

}  // namespace vault_core::bench::household
