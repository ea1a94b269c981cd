// The week view: what the household spent from the Monday of a chosen day up to that day, and
// where each monthly limit of the plan stands.
//
// `week` answers, for the days from `start` to `end`: the spending by budget category, one row
// per limit (the week against the limit's weekly share, the month so far against an even pace
// through the month, what is left after the carry from earlier months), the income the budget
// counts and the income the plan keeps apart, the rows left out of spending in named groups,
// and counts that say how complete the data are. Bank-account debits that read like a transfer
// or a card payment whose other side is not downloaded yet are marked "pending" in the
// request's working copy of the rows, so that they do not count as spending; that is the only
// change it makes. It never fails: missing data show in the flags and counts.
//
// Amounts keep the places their arithmetic gives them; only `weekly_limit`, `pace` and
// `left_this_month` are rounded to cents (a midpoint away from zero), and `left_this_month`
// is always written with two places. A carry is exact.
//
// The work grows with the rows, not with how far back a rollover starts: a month that no
// statement spans sets a carry back to zero, so only the run of spanned months before end's
// month is walked, and months in that run without spending are passed over at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/json.h"
#include "budget/plan.h"
#include "model/counted_row.h"
#include "model/model.h"

namespace vault_core::budget {

// One limit's line of the week view.
struct LimitRow {
  std::string name;
  Decimal monthly;
  Decimal week;           // the limit's spending in the week
  Decimal weekly_limit;   // monthly * 7 / days in end's month, to cents
  Decimal month_to_date;  // spending from the first of end's month to end
  Decimal pace;           // month_limit * day of end / days in the month, to cents
  bool over_week = false;
  bool over_pace = false;
  Decimal left_this_month;  // month_limit - month_to_date, always two places
  Decimal carried_in;       // from earlier months; 0 without rollover
  Decimal month_limit;      // monthly + carried_in

  friend bool operator==(const LimitRow&, const LimitRow&) = default;
};

// One group of rows left out of spending.
struct LeftOut {
  std::string name;
  std::uint64_t count = 0;
  Decimal amount;  // the sum of the rows' absolute amounts

  friend bool operator==(const LeftOut&, const LeftOut&) = default;
};

struct Week {
  Date start{};
  Date end{};
  // Budget categories in their fixed order, those with a non-zero amount only.
  std::vector<std::pair<std::string, Decimal>> spend;
  Decimal total;  // every category of the week, also texts outside the budget list
  std::vector<LimitRow> limits;  // in plan order
  bool month_complete = false;   // the statements begin by the first of end's month
  bool no_data = false;          // no row is dated in the week
  // (earliest statement start, latest statement end) when they do not reach over the week.
  std::optional<std::pair<Date, Date>> partial;
  Decimal budget_income;
  // Names as the plan writes them, in ascending byte order; only names that took a row.
  std::vector<std::pair<std::string, Decimal>> separate_income;
  std::vector<LeftOut> left_out;  // in ascending byte order of the names; non-empty groups
  std::uint64_t pending = 0;
  std::uint64_t uncategorized = 0;
  Decimal uncategorized_amount;
  std::uint64_t rows = 0;  // rows dated in the week, of every kind

  friend bool operator==(const Week&, const Week&) = default;
};

// The names of the left-out groups, by row kind.
inline constexpr std::string_view TRANSFERS_GROUP = "Transfers between your own accounts";
inline constexpr std::string_view CARD_PAYMENTS_GROUP = "Card payments from the bank";
inline constexpr std::string_view LOAN_PAYMENTS_GROUP = "Loan payments";
inline constexpr std::string_view DEBT_TRANSFERS_GROUP = "Balance transfers and cash advances";
inline constexpr std::string_view PENDING_GROUP =
    "Pending: a transfer or card payment whose other side is not in the downloads yet";
// The kind the week view gives a row it holds back as pending.
inline constexpr std::string_view PENDING_KIND = "pending";

// The week view of the days from `start` (the Monday of end's week) to `end`. `rows` is the
// request's working copy: rows found pending get the kind "pending" there.
Week week(std::span<const model::Statement> statements, std::span<model::CountedRow> rows,
          std::span<const Limit> limits, Date start, Date end,
          std::span<const std::string> separate_income);
// The same week view over rows shared with other readers, which it leaves as they are: the
// rows it holds back are marked in a copy of its own, made only when there are some.
Week week_of_shared(std::span<const model::Statement> statements,
                    std::span<const model::CountedRow> rows, std::span<const Limit> limits,
                    Date start, Date end, std::span<const std::string> separate_income);

// The figures of an amount spread over the month of `day`.
struct LimitFigures {
  Decimal weekly;      // amount * 7 / d, to cents
  Decimal pace;        // amount * t / d, to cents
  std::uint32_t t = 0;  // the day of the month of `day`
  std::uint32_t d = 0;  // the number of days in that month
};
LimitFigures limit_figures(const Decimal& amount, Date day);

// The limit's carry into the month `month` (a month index): with rollover since a month s
// before it, each month from s on adds `monthly` less its spending under the limit's
// categories, capped at `monthly` and unbounded below; a month that no single statement spans
// from its first to its last day sets the carry back to 0. 0 without rollover, without a
// month, with a month that does not read as "%Y-%m", or when that month is not earlier.
Decimal rollover_carry(const Limit& limit, std::span<const model::Statement> statements,
                       std::span<const model::CountedRow> rows, std::int32_t month);

// True when the lower-cased `description` reads like a transfer or a card payment: one of the
// pending words as a whole word (no ASCII letter, digit or "_" on either side), or one of the
// pending phrases anywhere.
bool reads_pending(std::string_view description);

constexpr auto json_record(const LimitRow*) {
  using namespace json;
  return record<LimitRow>(
      "LimitRow", field("name", &LimitRow::name), field("monthly", &LimitRow::monthly),
      field("week", &LimitRow::week), field("weekly_limit", &LimitRow::weekly_limit),
      field("month_to_date", &LimitRow::month_to_date), field("pace", &LimitRow::pace),
      field("over_week", &LimitRow::over_week), field("over_pace", &LimitRow::over_pace),
      field("left_this_month", &LimitRow::left_this_month),
      field("carried_in", &LimitRow::carried_in), field("month_limit", &LimitRow::month_limit));
}

constexpr auto json_record(const LeftOut*) {
  using namespace json;
  return record<LeftOut>("LeftOut", field("name", &LeftOut::name),
                         field("count", &LeftOut::count), field("amount", &LeftOut::amount));
}

constexpr auto json_record(const Week*) {
  using namespace json;
  return record<Week>(
      "Week", field("start", &Week::start), field("end", &Week::end),
      field("spend", &Week::spend), field("total", &Week::total), field("limits", &Week::limits),
      field("month_complete", &Week::month_complete), field("no_data", &Week::no_data),
      field("partial", &Week::partial), field("budget_income", &Week::budget_income),
      field("separate_income", &Week::separate_income), field("left_out", &Week::left_out),
      field("pending", &Week::pending), field("uncategorized", &Week::uncategorized),
      field("uncategorized_amount", &Week::uncategorized_amount), field("rows", &Week::rows));
}

}  // namespace vault_core::budget
