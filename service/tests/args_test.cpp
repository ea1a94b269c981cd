// Argument reading at the service's edge: every reason form, files in Base64, dates and whole
// numbers, all answered before the records are looked at (the service here has no records, so
// an argument that reads well reaches "Corvelle is locked").
#include <gtest/gtest.h>

#include "args.h"
#include "base/json.h"
#include "service.h"
#include "service_test_util.h"

namespace vault_service {
namespace {

using testing::TempDir;

// `request` and `args` are handed over separately, as `Service::call` takes them; `args` has to be
// valid JSON, even in the cases where its content is meant to be refused.
struct Case {
  const char* request;
  const char* args;
  const char* answer;  // the error text; "" for a success
};

// All the cases run against one service, so an earlier case must not change what a later one sees.
// A failed ASSERT returns from this function only: the remaining cases are skipped, but the
// calling test carries on.
void expect_answers(Service& service, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request) + " " + c.args);
    auto args = vault_core::json::parse(c.args);
    ASSERT_TRUE(args) << args.error().message;
    Answer answer = service.call(c.request, *args);
    if (*c.answer == '\0') {
      EXPECT_TRUE(answer) << answer.error();
    } else {
      // The message is evaluated only when the assertion fails, and then `answer` does hold a
      // value, so dereferencing it is fine.
      ASSERT_FALSE(answer) << vault_core::json::dump(*answer);
      EXPECT_EQ(answer.error(), c.answer);
    }
  }
}

TEST(Arguments, ReasonFormsComeBeforeTheLock) {
  TempDir dir;
  // The folder is never created, so the service stays locked throughout. "Corvelle is locked" in
  // the table therefore means that the arguments were accepted.
  Service service(Config{dir.path() / "Corvelle", {}, std::chrono::seconds(300)});
  // A missing key, a null and arguments that are not an object at all give the same "invalid type:
  // null" text for a required string. An optional one, such as `account` in `assign_statement`,
  // may be null or left out. In `layout_report` both `reason` and `data_b64` are wrong and
  // `reason` is the one answered, so changing the order in which arguments are read changes the
  // answers. `set_known_gap` even accepts the string "false" for `known`, where `create_vault`
  // refuses "true" for `start_new`.
  expect_answers(
      service,
      {
          {"unlock", "{}", "bad argument passphrase: invalid type: null, expected a string"},
          {"unlock", "null", "bad argument passphrase: invalid type: null, expected a string"},
          {"unlock", "[\"x\"]", "bad argument passphrase: invalid type: null, expected a string"},
          {"unlock", R"({"passphrase":[1]})",
           "bad argument passphrase: invalid type: sequence, expected a string"},
          {"assign_statement", R"({"id":"a","account":5})",
           "bad argument account: invalid type: integer `5`, expected a string"},
          {"assign_statement", R"({"id":"a","account":null})", "Corvelle is locked"},
          {"assign_statement", R"({"id":"a"})", "Corvelle is locked"},
          {"create_vault", R"({"passphrase":"x","start_new":"true"})",
           "bad argument start_new: invalid type: string \"true\", expected a boolean"},
          {"upsert_profile", R"({"profile":{"kind":"me","label":"Me"}})",
           "bad argument profile: missing field `id`"},
          {"upsert_profile", R"({"profile":{"id":"p","kind":"Joint","label":"Us"}})",
           "bad argument profile: unknown variant `Joint`, expected one of `me`, `joint`, "
           "`poa`, `business`"},
          {"upsert_account", R"({"account":[]})",
           "bad argument account: invalid length 0, expected struct Account with 8 elements"},
          {"bulk_tag", R"({"text":null,"set":{}})",
           "bad argument row_ids: invalid type: null, expected a sequence"},
          {"bulk_tag", R"({"row_ids":[],"set":{}})", "Corvelle is locked"},
          {"save_budget_plan", "{}", "bad argument plan: invalid type: null, expected struct Plan"},
          {"report_pdf", R"({"options":"x"})",
           "bad argument options: invalid type: string \"x\", expected struct Options"},
          // The first argument that fails is the one answered.
          {"set_balances", R"({"id":1,"opening":2})",
           "bad argument id: invalid type: integer `1`, expected a string"},
          {"layout_report", R"({"name":"a.pdf","data_b64":"!"})",
           "bad argument reason: invalid type: null, expected a string"},
          // Its three arguments are read by rules of their own: no "bad argument" prefix.
          {"set_known_gap", R"({"month":5})", "invalid type: null, expected a sequence"},
          {"set_known_gap", R"({"accounts":["A"],"known":"false"})", "Corvelle is locked"},
          {"adopt_vault", R"({"passphrase":"p","files":[{"b64":""}]})",
           "bad argument path: invalid type: null, expected a string"},
          {"adopt_vault", R"({"passphrase":"p","files":[{"path":"VAULT","b64":"QQ"}]})",
           "the file couldn't be passed to Corvelle"},
      });
}

TEST(Arguments, FilesAreStrictPaddedBase64) {
  struct B64 {
    const char* text;
    bool good;
  };
  // Padding is required, and nothing may follow it. Spaces and line ends are refused instead of
  // being skipped, and so is the URL alphabet with "-" and "_". "QR==" has the right shape, but
  // its second character sets bits beyond the single byte it encodes; "QQ==" leaves those bits
  // zero, so each content has just one accepted spelling.
  const B64 cases[] = {
      {"", true},       {"QQ==", true},  {"QUJD", true},   {"QQ", false},  {"QQ=", false},
      {"QU JD", false}, {"QUJD\n", false}, {"+/8=", true}, {"-_8=", false}, {"QR==", false},
      {"QQ==QQ==", false},
  };
  for (const B64& c : cases) {
    SCOPED_TRACE(c.text);
    // `bytes` is called directly, without a service, so the result does not depend on a request or
    // on the lock.
    auto read = bytes(Json{{"data_b64", c.text}}, "data_b64");
    EXPECT_EQ(read.has_value(), c.good);
    if (!c.good) {
      EXPECT_EQ(read.error(), "the file couldn't be passed to Corvelle");
    }
  }
  EXPECT_EQ(*bytes(Json{{"data_b64", "QQ=="}}, "data_b64"), vault_core::Bytes{0x41});
  // An empty string is a valid empty file, not a missing argument.
  EXPECT_TRUE(bytes(Json{{"data_b64", ""}}, "data_b64")->empty());
  // A value that is not a string gets the usual "bad argument" text; the file message is kept for
  // strings that do not decode.
  EXPECT_EQ(bytes(Json{{"data_b64", 5}}, "data_b64").error(),
            "bad argument data_b64: invalid type: integer `5`, expected a string");
}

TEST(Arguments, DatesAndWholeNumbers) {
  TempDir dir;
  Service service(Config{dir.path() / "Corvelle", {}, std::chrono::seconds(300)});
  // 2024 is a leap year, so 29 February passes and the 30th does not. In `spending_rows` both
  // arguments are read as strings before either is read as a date: with `from` "x" and no `to`,
  // the missing `to` is answered. An empty date is refused there, but counts as not given in
  // `budget_week` and `handoff_summary`. For `budget_trends` the number must be written as an
  // integer, so 6.0 fails, and 4294967296 is one more than a u32 can hold.
  expect_answers(
      service,
      {
          {"spending_rows", R"({"from":"2024-02-29","to":"2024-03-31"})", "Corvelle is locked"},
          {"spending_rows", R"({"from":"2024-02-30","to":"2024-03-31"})",
           "\"2024-02-30\" isn't a date"},
          {"spending_rows", R"({"from":"31/03/2024","to":"x"})", "\"31/03/2024\" isn't a date"},
          {"spending_rows", R"({"from":"x"})",
           "bad argument to: invalid type: null, expected a string"},
          {"spending_rows", R"({"from":"","to":"2024-03-31"})", "\"\" isn't a date"},
          {"budget_week", R"({"as_of":""})", "Corvelle is locked"},
          {"budget_week", R"({"as_of":"2024-13-01"})", "\"2024-13-01\" isn't a date"},
          {"handoff_summary", R"({"from":"","extra":[]})", "Corvelle is locked"},
          {"handoff_summary", R"({"from":"a\"b","to":"c","extra":[]})", "\"a\\\"b\" isn't a date"},
          {"budget_trends", R"({"months":6})", "Corvelle is locked"},
          {"budget_trends", R"({"months":6.0})",
           "bad argument months: invalid type: floating point `6.0`, expected u32"},
          {"budget_trends", R"({"months":-3})",
           "bad argument months: invalid value: integer `-3`, expected u32"},
          {"budget_trends", R"({"months":4294967296})",
           "bad argument months: invalid value: integer `4294967296`, expected u32"},
          {"budget_trends", R"({"months":"6"})",
           "bad argument months: invalid type: string \"6\", expected u32"},
      });
}

}  // namespace
}  // namespace vault_service
