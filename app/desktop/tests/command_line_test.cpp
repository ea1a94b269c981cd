/*
 * Turns single lines of JSON text into a command name and a payload, and checks the error text for
 * lines that are refused. In accepted lines the order of the keys and blanks around the object do
 * not matter, and an absent payload reads as an empty object. Refused lines are kept in a table
 * and compared by their whole error text.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace vault_shell {
namespace {

TEST(CommandLine, ReadsTheNameAndPayload) {
  auto line = read_command_line(R"({"payload":{"passphrase":"p","n":[1,{"a":1}]},"cmd":"unlock"})");
  ASSERT_TRUE(line) << line.error();
  EXPECT_EQ(line->name, "unlock");
  EXPECT_EQ(line->payload, (Json{{"passphrase", "p"}, {"n", Json::array({1, Json{{"a", 1}}})}}));
  auto bare = read_command_line(R"( {"cmd":"status"} )");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->payload, Json::object());
}

TEST(CommandLine, RefusesWhatIsNoCommandAndAnyKeyGivenTwice) {
  struct Case {
    std::string line;
    std::string error;
  };
  // A repeated key inside the payload is reported under the top-level argument that holds it: "x"
  // repeated deep inside "options" names both. The column counts from 1, so the stray x after 29
  // characters is at column 30.
  const std::vector<Case> cases = {
      {R"({"cmd":"status","cmd":"lock"})",
       R"(invalid argument "cmd" of command "status": "cmd" is given more than once)"},
      {R"({"cmd":"unlock","payload":{"passphrase":"a","passphrase":"b"}})",
       R"(invalid argument "passphrase" of command "unlock": "passphrase" is given more than once)"},
      {R"({"cmd":"export_report_pdf","payload":{"options":{"accounts":[{"x":1,"x":2}]}}})",
       R"(invalid argument "options" of command "export_report_pdf": "x" is given more than once)"},
      {R"({"payload":{},"cmd":"status","payload":{"a":1}})",
       R"(invalid argument "payload" of command "status": "payload" is given more than once)"},
      {R"({"cmd":"status","payload":{}})"
       R"(x)",
       "not JSON: trailing characters at line 1 column 30"},
      {R"({"cmd":5})", std::string(kNotACommandLine)},
      {R"(["cmd","status"])", std::string(kNotACommandLine)},
      {R"({"payload":{}})", std::string(kNotACommandLine)},
  };
  for (const auto& c : cases) {
    auto line = read_command_line(c.line);
    ASSERT_FALSE(line) << c.line;
    EXPECT_EQ(line.error(), c.error) << c.line;
  }
}

}  // namespace
}  // namespace vault_shell
