/*
 * Checks Statement::reconcile, which compares the closing balance with the one that the opening
 * balance and the transactions lead to.
 */
#include <gtest/gtest.h>

#include "model/model.h"
#include "test_helpers.h"

namespace vault_core::model {
namespace {

using testing::dec;

Statement statement(Kind kind, std::optional<std::string_view> opening,
                    std::optional<std::string_view> closing,
                    std::initializer_list<std::string_view> amounts) {
  Statement s;
  s.kind = kind;
  if (opening) s.opening = dec(*opening);
  if (closing) s.closing = dec(*closing);
  for (auto a : amounts) {
    Transaction t;
    t.amount = dec(a);
    s.transactions.push_back(t);
  }
  return s;
}

// Rows add to the opening balance of a deposit account and are taken from that of a card. With
// 200.00, 150.00 and rows summing to 50.00, a card balances, while a deposit account should close
// at 250.00 and so differs by -100.00.
TEST(Reconcile, ExactCheckByKind) {
  struct Case {
    Statement s;
    bool balanced;
    std::string_view difference;
  };
  const Case cases[] = {
      {statement(Kind::deposit, "100.00", "120.00", {"50.00", "-30.00"}), true, "0.00"},
      {statement(Kind::deposit, "100.00", "121.00", {"50.00", "-30.00"}), false, "1.00"},
      {statement(Kind::card, "200.00", "150.00", {"-50.00", "100.00"}), true, "0.00"},
      {statement(Kind::deposit, "200.00", "150.00", {"-50.00", "100.00"}), false, "-100.00"},
      {statement(Kind::deposit, "10.00", "10.00", {}), true, "0.00"},
      {statement(Kind::deposit, "10.00", "12.00", {}), false, "2.00"},
      {statement(Kind::deposit, "0.00", "-0.01", {}), false, "-0.01"},
      {statement(Kind::deposit, "10", "10.00", {}), true, "0.00"},
  };
  for (const auto& c : cases) {
    auto r = c.s.reconcile();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->balanced, c.balanced);
    EXPECT_EQ(r->difference.to_string(), c.difference);
  }
}

// An absent balance gives no result at all, which differs from a result that says "not balanced".
TEST(Reconcile, NeedsBothBalances) {
  EXPECT_FALSE(statement(Kind::deposit, std::nullopt, "1.00", {"1.00"}).reconcile());
  EXPECT_FALSE(statement(Kind::card, "1.00", std::nullopt, {"1.00"}).reconcile());
  EXPECT_FALSE(statement(Kind::deposit, std::nullopt, std::nullopt, {}).reconcile());
}

TEST(Reconcile, SumBeyondTheDecimalRangeCannotBeChecked) {
  const std::string_view huge = "79228162514264337593543950335";  // the largest mantissa
  // Each amount fits by itself and both balances are present, so only adding the two can fail; the
  // answer is then empty, not a wrapped or rounded sum.
  auto s = statement(Kind::deposit, "0", "0", {huge, huge});
  EXPECT_FALSE(s.reconcile().has_value());
}

}  // namespace
}  // namespace vault_core::model
