// What the service keeps between requests never shows in an answer: after every kind of write,
// and after locking and unlocking, every read request answers byte for byte what it answers
// when nothing is kept, also when it is asked twice and after the other reads, and whether the
// work ahead made what is kept or the reads did. The work ahead leaves no thread behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/decimal.h"
#include "base/json.h"
#include "service.h"
#include "service_test_util.h"

namespace vault_service {
namespace {

using testing::TempDir;
namespace json = vault_core::json;

constexpr const char* kPassphrase = "correct horse battery";

// Three months of a card and of a current account, with a bill each month and a payday.
constexpr const char* kCard =
    "Date,Description,Amount\n"
    "2024-01-05,NETFLIX.COM,-15.99\n2024-01-09,CORNER BISTRO,-42.10\n"
    "2024-01-20,WHOLE FOODS MKT,-88.40\n2024-02-05,NETFLIX.COM,-15.99\n"
    "2024-02-11,SHELL OIL 57444,-41.07\n2024-02-25,PAYMENT THANK YOU,300.00\n"
    "2024-03-05,NETFLIX.COM,-15.99\n2024-03-14,CORNER BISTRO,-61.00\n"
    "2024-03-27,ELECTRONICS SUPERSTORE,-899.00\n";
constexpr const char* kBank =
    "Date,Description,Amount\n"
    "2024-01-02,PAYROLL ACME CORP,2450.00\n2024-01-12,CITY WATER DEPT,-60.00\n"
    "2024-01-25,ONLINE TRANSFER TO SAVINGS,-200.00\n2024-02-01,PAYROLL ACME CORP,2450.00\n"
    "2024-02-12,CITY WATER DEPT,-60.00\n2024-02-26,PAYMENT TO CARD,-300.00\n"
    "2024-03-01,PAYROLL ACME CORP,2450.00\n2024-03-12,CITY WATER DEPT,-61.50\n";

constexpr const char* kReport =
    R"({"options":{"preparer":"Ann","generated":"","app_version":""}})";

std::string file_b64(const std::string& relative) {
  return vault_core::base64::encode(vault_core::testing::read_text(std::string(CORE_TEST_DIR) + "/" + relative));
}

struct Records {
  TempDir dir;
  Service service{Config{dir.path() / "Corvelle", {}, std::chrono::seconds(3600)},
                  Environment{{},
                              std::make_shared<vault_core::FixedClock>(
                                  vault_core::parse_date("2024-03-31").value()),
                              nullptr}};

  Records() {
    service.opened(testing::cheap_vault(dir.path() / "Corvelle", kPassphrase));
  }

  Json ok(const char* request, Json args) {
    auto got = service.call(request, args);
    EXPECT_TRUE(got.has_value()) << request << ": " << got.error();
    return got.value_or(Json());
  }

  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const Json& s : ok("statements", Json::object())) out.push_back(s["id"]);
    return out;
  }

  // Every request that reads the records through what the service keeps, with arguments that
  // reach every stored statement.
  std::vector<std::pair<std::string, Json>> reads() {
    std::vector<std::pair<std::string, Json>> out = {
        {"statements", Json::object()},
        {"months", Json::object()},
        {"profiles", Json::object()},
        {"budget_plan", Json::object()},
        {"budget_week", json::parse(R"({"as_of":null})").value()},
        {"budget_week", json::parse(R"({"as_of":"2024-02-14"})").value()},
        {"budget_safe", Json::object()},
        {"budget_odd", Json::object()},
        {"budget_bills", Json::object()},
        {"budget_income", Json::object()},
        {"budget_goals", Json::object()},
        {"goal_accounts", Json::object()},
        {"debt_suggestions", Json::object()},
        {"merchant_rules", Json::object()},
        {"spending_rows", json::parse(R"({"from":"2024-01-01","to":"2024-03-31"})").value()},
        {"spending_rows", json::parse(R"({"from":"2024-03-01","to":"2024-03-31"})").value()},
        {"budget_trends", json::parse(R"({"months":3})").value()},
        {"budget_trends", json::parse(R"({"months":12})").value()},
        {"export_csv", Json::object()},
        {"export_pdf", Json::object()},
        {"report_preview", json::parse(kReport).value()},
        {"report_pdf", json::parse(kReport).value()},
        {"report_csvs", json::parse(kReport).value()},
        {"handoff_summary", json::parse(R"({"extra":[]})").value()},
    };
    for (const std::string& id : ids()) {
      out.push_back({"statement_rows", Json{{"id", id}}});
      out.push_back({"tagged_rows", Json{{"id", id}}});
    }
    return out;
  }

  std::string answer_text(const std::string& request, const Json& args) {
    auto got = service.call(request, args);
    return got ? json::dump(*got) : "refused: " + got.error();
  }

  std::vector<std::string> answers(const std::vector<std::pair<std::string, Json>>& requests) {
    std::vector<std::string> out;
    for (const auto& [request, args] : requests) out.push_back(answer_text(request, args));
    return out;
  }

  // The reads as the step left the service (what it kept, completed by the work ahead), with
  // nothing kept, and then twice with what the reads alone keep, compared byte for byte.
  void expect_same_reads(const std::string& step) { expect_same(step, reads()); }

  void expect_same(const std::string& step,
                   const std::vector<std::pair<std::string, Json>>& requests) {
    SCOPED_TRACE(step);
    service.settle();
    const std::vector<std::string> ahead = answers(requests);
    service.keep_results(false);
    const std::vector<std::string> fresh = answers(requests);
    service.work_ahead(false);
    service.keep_results(true);
    std::vector<std::vector<std::string>> kept = {ahead, answers(requests), answers(requests)};
    service.work_ahead(true);
    for (std::size_t pass = 0; pass < kept.size(); ++pass)
      for (std::size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(kept[pass][i], fresh[i])
            << requests[i].first << " " << json::dump(requests[i].second) << " pass " << pass;
  }
};

// The threads of this process.
long threads() {
  long n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

TEST(KeptResults, EveryReadAnswersAsIfNothingWereKept) {
  Records r;
  r.expect_same_reads("empty records");

  r.ok("import_file", Json{{"name", "card.csv"}, {"data_b64", vault_core::base64::encode(kCard)}});
  r.expect_same_reads("a card export");
  r.ok("import_file", Json{{"name", "bank.csv"}, {"data_b64", vault_core::base64::encode(kBank)}});
  r.ok("import_file", Json{{"name", "card.pdf"},
                           {"data_b64", file_b64("readers/pdf/fixtures/card-cairo.pdf")}});
  r.ok("import_file", Json{{"name", "bank.qfx"},
                           {"data_b64", file_b64("readers/golden/bank_sgml.qfx")}});
  r.expect_same_reads("a bank export, a PDF and a download");

  std::string bank_id, card_id;
  for (const Json& s : r.ok("statements", Json::object())) {
    if (s["file_name"] == "bank.csv") bank_id = s["id"];
    if (s["file_name"] == "card.csv") card_id = s["id"];
  }
  r.ok("set_balances", Json{{"id", bank_id}, {"opening", "1000"}, {"closing", "6868.50"}});
  r.expect_same_reads("balances typed in");

  r.ok("upsert_profile", json::parse(R"({"profile":{"id":"me","kind":"me","label":"Me"}})").value());
  r.ok("upsert_profile", json::parse(R"({"profile":{"id":"mum","kind":"poa","label":"Mum",
        "principal":"Mum","agent":"Me"}})").value());
  r.ok("upsert_account", json::parse(R"({"account":{"id":"chk","name":"Everyday","profile":"me"}})").value());
  r.ok("upsert_account", json::parse(R"({"account":{"id":"visa","name":"Mum's card","profile":"mum"}})").value());
  r.ok("assign_statement", Json{{"id", bank_id}, {"account", "chk"}});
  r.expect_same_reads("profiles and accounts");
  r.ok("assign_statement", Json{{"id", card_id}, {"account", "visa"}});
  r.expect_same_reads("a statement someone else's");
  r.ok("bulk_tag", Json{{"row_ids", {bank_id + ":1"}}, {"text", nullptr},
                        {"set", {{"ownership", "joint"}, {"note", "dinner"}}}});
  r.expect_same_reads("a row tagged");

  const Json plan = json::parse(R"({"plan":{
      "limits":[{"name":"Food","categories":["Groceries","Dining"],"monthly":"400"}],
      "include_theirs":true,
      "goals":[{"name":"Cushion","kind":"savings","target":"9000","by":"2025-06-30","account":"Everyday"}]}})").value();
  r.ok("save_budget_plan", plan);
  r.expect_same_reads("a plan");
  r.ok("save_merchant_rules",
       json::parse(R"({"rules":[{"match":"bistro","name":"Bistro","category":"Groceries"}]})").value());
  r.expect_same_reads("a merchant rule");

  const Json rows = r.ok("spending_rows", json::parse(R"({"from":"2024-03-01","to":"2024-03-31"})").value());
  ASSERT_FALSE(rows.empty());
  const auto whole = vault_core::Decimal::parse(rows[0]["amount"].get<std::string>()).value().abs();
  const auto one = vault_core::Decimal::from_int(1);
  r.ok("set_split", Json{{"row_id", rows[0]["row_id"]},
                         {"parts", {{{"category", "Dining"}, {"amount", one.to_string()}},
                                    {{"category", "Shopping"}, {"amount", (whole - one).to_string()}}}}});
  r.expect_same_reads("a split");
  r.ok("set_known_gap", json::parse(R"({"month":"2024-02","accounts":["Everyday"],"known":true})").value());
  r.expect_same_reads("a known gap");

  for (const char* undo : {"undo_splits", "undo_merchant_rules", "undo_tags"}) {
    r.service.call(undo, Json::object());
    r.expect_same_reads(undo);
  }

  r.service.call("lock", Json::object());
  r.service.opened(testing::cheap_vault(r.dir.path() / "Corvelle", kPassphrase));
  r.expect_same_reads("locked and unlocked");

  // A stored statement that no longer opens: the work ahead fails unreported, and each read
  // that needs the statement reports it as it would with nothing kept.
  {
    std::fstream file(r.dir.path() / "Corvelle" / "objects" / (card_id + ".enc"),
                      std::ios::in | std::ios::out | std::ios::binary);
    // The byte is flipped rather than set: a set byte may already hold that value (the file is
    // sealed afresh with random bytes on every run) and leave the file whole.
    file.seekg(40);
    const char byte = static_cast<char>(file.get());
    file.seekp(40);
    file.put(static_cast<char>(byte ^ 0x5a));
  }
  r.service.call("lock", Json::object());
  r.service.opened(testing::cheap_vault(r.dir.path() / "Corvelle", kPassphrase));
  r.expect_same_reads("a broken statement");
  EXPECT_EQ(r.answer_text("budget_week", json::parse(R"({"as_of":null})").value()).substr(0, 9),
            "refused: ");
}

// Writes and locks that come while the work ahead runs, at several moments of its run: a write
// is never undone by what the work ahead made before it, a lock leaves no thread behind (nor
// does dropping the service), and the next reads answer as with nothing kept.
TEST(KeptResults, WritesAndLocksDuringTheWorkAhead) {
  // Counted once a thread has come and gone: a sanitizer's runtime starts one of its own then.
  std::thread([] {}).join();
  const long before = threads();
  const std::string csv_head = "Date,Description,Amount\n";
  std::string many = csv_head;
  for (int i = 0; i < 1000; ++i)
    many += "2024-0" + std::to_string(1 + i % 3) + "-1" + std::to_string(i % 10) + ",SHOP " +
            std::to_string(i % 37) + ",-" + std::to_string(1 + i % 90) + ".25\n";
  // What rests on each value the work ahead makes: the summaries, the budget inputs, the lines.
  const std::vector<std::pair<std::string, Json>> reads = {
      {"statements", Json::object()},
      {"budget_week", json::parse(R"({"as_of":null})").value()},
      {"export_csv", Json::object()}};
  for (int delay_ms : {0, 2, 10, 30}) {
    SCOPED_TRACE(delay_ms);
    {
      Records r;
      r.ok("import_file", Json{{"name", "many.csv"}, {"data_b64", vault_core::base64::encode(many)}});
      r.service.settle();
      r.service.call("lock", Json::object());
      EXPECT_EQ(threads(), before);

      r.service.opened(testing::cheap_vault(r.dir.path() / "Corvelle", kPassphrase));
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      r.ok("import_file", Json{{"name", "card.csv"}, {"data_b64", vault_core::base64::encode(kCard)}});
      r.expect_same("a write while the work ahead runs", reads);

      r.service.call("lock", Json::object());
      r.service.opened(testing::cheap_vault(r.dir.path() / "Corvelle", kPassphrase));
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      r.service.call("lock", Json::object());
      EXPECT_EQ(threads(), before);
      r.service.settle();  // nothing due: answers at once

      r.service.opened(testing::cheap_vault(r.dir.path() / "Corvelle", kPassphrase));
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    }
    EXPECT_EQ(threads(), before);
  }
}

// The Budget tab's reads asked at once after a burst of writes wait for the work ahead (their
// asking ends the pause it waits for) and answer as with nothing kept; a lock that comes while
// they wait answers them "Corvelle is locked" and leaves no thread behind.
TEST(KeptResults, ReadsThatWaitForTheWorkAhead) {
  std::thread([] {}).join();
  const long before = threads();
  const std::vector<std::pair<std::string, Json>> tab = {
      {"budget_plan", Json::object()},
      {"budget_week", json::parse(R"({"as_of":null})").value()},
      {"budget_safe", Json::object()},
      {"budget_odd", Json::object()},
      {"spending_rows", json::parse(R"({"from":"2024-03-01","to":"2024-03-31"})").value()},
      {"budget_trends", json::parse(R"({"months":3})").value()}};
  const Json rules =
      json::parse(R"({"rules":[{"match":"bistro","name":"Bistro","category":"Groceries"}]})").value();
  Records r;
  r.ok("import_file", Json{{"name", "card.csv"}, {"data_b64", vault_core::base64::encode(kCard)}});
  r.ok("import_file", Json{{"name", "bank.csv"}, {"data_b64", vault_core::base64::encode(kBank)}});
  for (int i = 0; i < 20; ++i) r.ok("save_merchant_rules", rules);
  const std::vector<std::string> waited = r.answers(tab);
  r.service.keep_results(false);
  const std::vector<std::string> fresh = r.answers(tab);
  r.service.keep_results(true);
  EXPECT_EQ(waited, fresh);

  for (int delay_ms : {0, 1, 5}) {
    SCOPED_TRACE(delay_ms);
    r.ok("save_merchant_rules", rules);
    std::thread locker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      r.service.lock();
    });
    for (std::size_t i = 0; i < tab.size(); ++i) {
      const std::string got = r.answer_text(tab[i].first, tab[i].second);
      if (got != fresh[i]) {
        EXPECT_EQ(got, "refused: " + std::string(kLocked)) << tab[i].first;
      }
    }
    locker.join();
    EXPECT_EQ(threads(), before);
    r.service.opened(testing::cheap_vault(r.dir.path() / "Corvelle", kPassphrase));
  }
}

}  // namespace
}  // namespace vault_service
