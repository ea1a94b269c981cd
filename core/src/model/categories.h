// The vocabulary of classified money: spending categories, income types and line kinds.
//
// Rules, classification and the budget all speak these words, so they are kept in one place.
// The lists are in their fixed order: the rule parser compares targets in this order, its
// messages list them in this order, and the budget shows categories in this order. The texts
// are exactly what a classified line carries in its `category` and `kind`.
#pragma once

#include <array>
#include <string_view>

namespace vault_core::model {

inline constexpr std::array<std::string_view, 15> BUDGET_CATEGORIES = {
    "Housing",   "Support",       "Utilities", "Insurance",     "Education/childcare",
    "Groceries", "Dining",        "Shopping",  "Transport",     "Health",
    "Personal",  "Subscriptions", "Cash/ATM",  "Card interest and fees", "Uncategorized",
};

// Whether a text is one of the fifteen budget categories exactly as written: case and white
// space count.
bool is_budget_category(std::string_view text);

inline constexpr std::array<std::string_view, 4> INCOME_TYPES = {
    "Wages", "Self-employment", "Benefits", "Other",
};

// The kinds of a classified line. Lines have an empty kind before classification.
namespace line_kind {
inline constexpr std::string_view spend = "spend";
inline constexpr std::string_view income = "income";
inline constexpr std::string_view refund = "refund";
inline constexpr std::string_view transfer = "transfer";
inline constexpr std::string_view card_payment = "card_payment";
inline constexpr std::string_view card_payment_received = "card_payment_received";
inline constexpr std::string_view debt_transfer = "debt_transfer";
inline constexpr std::string_view loan_payment = "loan_payment";
}  // namespace line_kind

inline constexpr std::array<std::string_view, 8> LINE_KINDS = {
    line_kind::spend,        line_kind::income,
    line_kind::refund,       line_kind::transfer,
    line_kind::card_payment, line_kind::card_payment_received,
    line_kind::debt_transfer, line_kind::loan_payment,
};

// Categories that classification itself writes.
inline constexpr std::string_view UNCATEGORIZED = "Uncategorized";
inline constexpr std::string_view CARD_INTEREST_AND_FEES = "Card interest and fees";
inline constexpr std::string_view OTHER_INCOME = "Other";

}  // namespace vault_core::model
