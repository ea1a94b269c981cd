// The file-making requests answer as text written straight from their files; that text must
// be byte for byte the dump of the JSON value the same request answers, for every shape of
// file and name, and through the service for every request that makes one.
#include <gtest/gtest.h>

#include <memory>

#include "base/base64.h"
#include "base/json.h"
#include "requests_files.h"
#include "service.h"
#include "service_test_util.h"

namespace vault_service {
namespace {

namespace json = vault_core::json;
using testing::TempDir;

vault_core::Bytes bytes_of(std::string_view text) { return vault_core::to_bytes(text); }

TEST(FileAnswers, TextIsTheDumpOfTheValue) {
  // Content lengths around Base64's groups of three, and names that need escaping, are not
  // valid UTF-8, or are empty.
  const std::vector<std::pair<std::string, Files>> cases = {
      {"one file", {{{bytes_of("%PDF-1.4 body"), "Corvelle export 2024-03-31.pdf"}}, {}}},
      {"empty file", {{{{}, "empty.csv"}}, {}}},
      {"one byte", {{{bytes_of("a"), "a"}}, {}}},
      {"two bytes", {{{bytes_of("ab"), "ab"}}, {}}},
      {"three bytes", {{{{0xFF, 0x00, 0xFE}, "three"}}, {}}},
      {"escaped name", {{{bytes_of("x"), "say \"hi\" \\ \t\x01 Caf\xc3\xa9 \xe2\x80\x93"}}, {}}},
      {"bad UTF-8 name", {{{bytes_of("x"), "bad \xff\xc3 name"}}, {}}},
      {"folder",
       {{{bytes_of("a,b\n1,2\n"), "one.csv"}, {{}, "two.csv"}, {bytes_of("z"), "\"three\".csv"}},
        "Financial records summary 2024-03-31 (CSV)"}},
      {"empty folder", {{}, ""}},
  };
  for (const auto& [what, files] : cases) {
    EXPECT_EQ(files_text(files), json::dump(files_json(files))) << what;
  }
}

// A service over records holding one imported card statement, set up for backups.
struct Records {
  TempDir dir;
  std::unique_ptr<Service> service;
  Records() {
    Environment env;
    env.calendar = std::make_shared<const vault_core::FixedClock>(
        *vault_core::make_date(2024, 3, 31));
    service = std::make_unique<Service>(Config{dir.path() / "Corvelle", {}}, std::move(env));
    service->opened(testing::cheap_vault(dir.path() / "Corvelle", "correct horse"));
    const std::string csv =
        vault_core::testing::read_text(std::string(CORE_TEST_DIR) + "/readers/golden/card_purchases.csv");
    const Json import = {{"name", "card \"one\".csv"},
                         {"data_b64", vault_core::base64::encode(std::string_view(csv))}};
    EXPECT_TRUE(service->call("import_file", import).has_value());
    EXPECT_TRUE(service->call("setup_backup", Json::object()).has_value());
  }
};

TEST(FileAnswers, EveryFileRequestAnswersTheSameText) {
  Records records;
  const Json report = json::parse(R"({"options":{"preparer":"Sam","generated":"","app_version":""}})").value();
  const Json blank = json::parse(R"({"options":{"preparer":" ","generated":"","app_version":""}})").value();
  // The backup is sealed under a fresh nonce each time, so it is compared by shape below.
  const std::vector<std::pair<std::string, Json>> requests = {
      {"export_csv", Json::object()}, {"export_pdf", Json::object()}, {"report_pdf", report},
      {"report_csvs", report},        {"report_pdf", blank},          {"report_csvs", Json::object()},
      {"backup_status", Json::object()},
  };
  for (const auto& [name, args] : requests) {
    const auto value = records.service->call(name, args);
    const auto text = records.service->call_text(name, args);
    ASSERT_EQ(value.has_value(), text.has_value()) << name << args.dump();
    if (value) {
      EXPECT_EQ(*text, json::dump(*value)) << name;
    } else {
      EXPECT_EQ(text.error(), value.error()) << name;
    }
  }

  const auto backup = records.service->call_text("make_backup", Json::object());
  ASSERT_TRUE(backup.has_value());
  const Json parsed = json::parse(*backup).value();
  EXPECT_EQ(json::dump(parsed), *backup);
  EXPECT_EQ(parsed["name"], "Corvelle backup 2024-03-31.corvelle");
  EXPECT_TRUE(vault_core::base64::decode(parsed["b64"].get<std::string>()).has_value());

  records.service->lock();
  EXPECT_EQ(records.service->call_text("export_csv", Json::object()).error(), kLocked);
}

}  // namespace
}  // namespace vault_service
