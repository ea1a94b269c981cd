/*
 * Checks how parsed JSON becomes report options, through either of two shapes: an object with
 * named fields or an array with the values in a fixed order. Accepted input is compared field by
 * field, including defaults and exact decimals. Refused input is checked by its error message, so
 * a change in wording fails here too.
 */
#include "report/options.h"

#include <gtest/gtest.h>

#include <string>

namespace vault_core::report {
namespace {

// Gives an empty string when the options are accepted. The parse result is dereferenced unchecked,
// so the text passed in must be valid JSON.
std::string error_of(const std::string& json_text) {
  auto options = read_options(*json::parse(json_text));
  return options ? "" : options.error().message;
}

// These three fields are given because leaving out preparer or generated is refused below;
// everything else takes its default.
TEST(ReportOptions, Defaults) {
  auto options = read_options(*json::parse(R"({"preparer":"","generated":"","app_version":""})"));
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(*options, Options{});
  EXPECT_EQ(options->notable_threshold, Decimal::from_int(500));
  EXPECT_TRUE(options->show_institution);
  EXPECT_FALSE(options->from || options->to || options->accounts);
}

// Blanks around the preparer are kept, a null "to" reads as absent, and the unknown field "extra"
// is ignored.
TEST(ReportOptions, ReadsEveryField) {
  auto options = read_options(*json::parse(
      R"({"preparer":" Ann ","from":"2024-01","to":null,"accounts":["a1"],"hide_theirs":true,)"
      R"("show_institution":false,"notable_threshold":"250.50","payee_names":true,)"
      R"("generated":"2024-05-01","app_version":"0.1.0","extra":[1,2]})"));
  ASSERT_TRUE(options.has_value()) << options.error().message;
  EXPECT_EQ(options->preparer, " Ann ");
  EXPECT_EQ(options->from, "2024-01");
  EXPECT_FALSE(options->to);
  EXPECT_EQ(options->accounts, std::vector<std::string>{"a1"});
  EXPECT_TRUE(options->hide_theirs && options->payee_names);
  EXPECT_FALSE(options->show_institution);
  EXPECT_EQ(options->notable_threshold.to_string(), "250.50");
  // A number keeps its digits through the reader: no binary fraction creeps in.
  auto numeric = read_options(
      *json::parse(R"({"preparer":"","notable_threshold":0.1,"generated":"","app_version":""})"));
  ASSERT_TRUE(numeric.has_value());
  EXPECT_EQ(numeric->notable_threshold.to_string(), "0.1");
}

TEST(ReportOptions, Refusals) {
  // An empty error means that any non-empty message will do. With several fields missing, the
  // message names just one: {} reports preparer.
  const struct {
    std::string json, error;
  } cases[] = {
      {R"({"preparer":"","app_version":""})", "missing field `generated`"},
      {R"({})", "missing field `preparer`"},
      {R"({"preparer":"","generated":"","app_version":"","hide_theirs":null})",
       "invalid type: null, expected a boolean"},
      {R"({"preparer":"","generated":"","app_version":"","notable_threshold":"lots"})", ""},
      {R"(["p", null, null, null, false, true, "500"])",
       "invalid length 7, expected struct Options with 10 elements"},
      {R"([])", "invalid length 0, expected struct Options with 10 elements"},
      {R"(["p", null, null, null, false, true, "500", false, "2024-01-01", "0.1.0", 1])",
       "invalid length 11, expected fewer elements in array"},
      {R"("options")", "invalid type: string \"options\", expected struct Options"},
  };
  for (const auto& c : cases) {
    const std::string error = error_of(c.json);
    if (c.error.empty()) {
      EXPECT_NE(error, "") << c.json;
    } else {
      EXPECT_EQ(error, c.error) << c.json;
    }
  }
  // An array needs exactly ten values, null standing for an absent one. The third is "to" and the
  // seventh the threshold, which may be a plain number as well as a string.
  auto array = read_options(
      *json::parse(R"(["p", null, "2024-02", null, false, true, 7, false, "g", "v"])"));
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array->to, "2024-02");
  EXPECT_EQ(array->notable_threshold, Decimal::from_int(7));
}

}  // namespace
}  // namespace vault_core::report
