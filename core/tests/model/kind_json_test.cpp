/*
 * Checks that an account kind is written to JSON as one of two lower-case names, and that a name
 * in other letters, an unknown name, a number or null is refused with an error instead of falling
 * back to a default.
 */
#include <gtest/gtest.h>

#include "model/kind_json.h"

namespace vault_core::model {
namespace {

TEST(KindJson, ExactlyTheTwoNames) {
  EXPECT_EQ(json::to_text(Kind::deposit), "\"deposit\"");
  EXPECT_EQ(json::to_text(Kind::card), "\"card\"");
  EXPECT_EQ(json::read_text<Kind>("\"card\""), Kind::card);
  EXPECT_EQ(json::read_text<Kind>("\"deposit\""), Kind::deposit);
  for (std::string_view bad : {"\"Card\"", "\"savings\"", "1", "null"}) {
    auto r = json::read_text<Kind>(bad);
    ASSERT_FALSE(r.has_value()) << bad;
  }
  auto r = json::read_text<Kind>("\"savings\"");
  EXPECT_NE(r.error().message.find("unknown variant `savings`, expected `deposit` or `card`"),
            std::string::npos)
      << r.error().message;
}

}  // namespace
}  // namespace vault_core::model
