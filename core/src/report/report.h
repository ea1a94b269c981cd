// Report: the financial-records report as data, every section already computed, for the
// preview (its JSON form), the PDF and the CSV bundle to present without further sums.
//
// It holds only texts, exact amounts, dates, counts and flags, and refers to nothing in the
// records: the caller owns it. Amounts are exact and unrounded; presenters round them.
// Within one report the three month tables share `months` and `missing`, and every amount list
// of a table has one entry per month.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/json.h"

namespace vault_core::report {

struct AccountRow {
  std::string name;
  std::string account_type;
  std::string owner;  // "mine", "joint", "theirs"; empty when the account's profile is gone
  std::string institution;
  std::string last4;
  std::string covered;            // "Jan 2024 – Mar 2024", or "no statements"
  std::vector<std::string> gaps;  // "Feb 2024", or "Feb 2024 (can't be obtained)"

  bool operator==(const AccountRow&) const = default;
};

using AmountRow = std::pair<std::string, std::vector<Decimal>>;

struct MonthTable {
  std::vector<std::string> months;  // "YYYY-MM", oldest first
  std::vector<AmountRow> rows;      // in byte order of the labels
  std::vector<bool> missing;        // per month: some reported account has no statement

  bool operator==(const MonthTable&) const = default;
};

struct RecurringRow {
  std::string category;
  std::string label;
  Decimal amount;  // one typical charge, positive
  std::string frequency;
  std::string account;

  bool operator==(const RecurringRow&) const = default;
};

struct ReconRow {
  std::string statement;
  std::string account;
  std::string period;
  std::optional<Decimal> opening;
  Decimal credits;
  Decimal debits;  // money out, positive
  std::optional<Decimal> closing;
  std::string status;  // "checked", "gap of {}", "no printed balances"
  bool ok = false;

  bool operator==(const ReconRow&) const = default;
};

struct NotableRow {
  Date date{};
  std::string account;
  std::string description;
  Decimal amount;    // money out negative
  std::string what;  // "large item" or "transfer"

  bool operator==(const NotableRow&) const = default;
};

struct IndexRow {
  std::string account;
  std::string period;
  std::string file_name;
  std::string fingerprint;  // first 16 hex digits of the imported file's SHA-256, or empty

  bool operator==(const IndexRow&) const = default;
};

using OwnerAmounts = std::map<std::string, Decimal>;

struct Report {
  std::pair<std::string, std::string> period;  // first and last month
  std::string preparer;
  std::string generated;
  std::string app_version;
  std::string watermark;
  std::vector<AccountRow> accounts;
  MonthTable income;
  MonthTable transfers;
  MonthTable spending;
  std::vector<std::pair<std::string, OwnerAmounts>> spending_by_owner;
  std::vector<std::string> owners;
  std::vector<RecurringRow> recurring;
  std::vector<ReconRow> reconciliation;
  std::vector<NotableRow> notable;
  Decimal notable_threshold;
  std::vector<NotableRow> transfer_items;
  std::vector<std::pair<std::string, std::string>> summary;
  std::vector<IndexRow> index;
  std::uint64_t excluded_unassigned = 0;
  std::uint64_t left_out_theirs = 0;

  bool operator==(const Report&) const = default;
};

constexpr auto json_record(const AccountRow*) {
  using namespace json;
  using R = AccountRow;
  return record<R>("AccountRow", field("name", &R::name), field("account_type", &R::account_type),
                   field("owner", &R::owner), field("institution", &R::institution),
                   field("last4", &R::last4), field("covered", &R::covered),
                   field("gaps", &R::gaps));
}

constexpr auto json_record(const MonthTable*) {
  using namespace json;
  using T = MonthTable;
  return record<T>("MonthTable", field("months", &T::months), field("rows", &T::rows),
                   field("missing", &T::missing));
}

constexpr auto json_record(const RecurringRow*) {
  using namespace json;
  using R = RecurringRow;
  return record<R>("RecurringRow", field("category", &R::category), field("label", &R::label),
                   field("amount", &R::amount), field("frequency", &R::frequency),
                   field("account", &R::account));
}

constexpr auto json_record(const ReconRow*) {
  using namespace json;
  using R = ReconRow;
  return record<R>("ReconRow", field("statement", &R::statement), field("account", &R::account),
                   field("period", &R::period), field("opening", &R::opening),
                   field("credits", &R::credits), field("debits", &R::debits),
                   field("closing", &R::closing), field("status", &R::status), field("ok", &R::ok));
}

constexpr auto json_record(const NotableRow*) {
  using namespace json;
  using R = NotableRow;
  return record<R>("NotableRow", field("date", &R::date), field("account", &R::account),
                   field("description", &R::description), field("amount", &R::amount),
                   field("what", &R::what));
}

constexpr auto json_record(const IndexRow*) {
  using namespace json;
  using R = IndexRow;
  return record<R>("IndexRow", field("account", &R::account), field("period", &R::period),
                   field("file_name", &R::file_name), field("fingerprint", &R::fingerprint));
}

constexpr auto json_record(const Report*) {
  using namespace json;
  using R = Report;
  return record<R>("Report", field("period", &R::period), field("preparer", &R::preparer),
                   field("generated", &R::generated), field("app_version", &R::app_version),
                   field("watermark", &R::watermark), field("accounts", &R::accounts),
                   field("income", &R::income), field("transfers", &R::transfers),
                   field("spending", &R::spending),
                   field("spending_by_owner", &R::spending_by_owner), field("owners", &R::owners),
                   field("recurring", &R::recurring), field("reconciliation", &R::reconciliation),
                   field("notable", &R::notable), field("notable_threshold", &R::notable_threshold),
                   field("transfer_items", &R::transfer_items), field("summary", &R::summary),
                   field("index", &R::index), field("excluded_unassigned", &R::excluded_unassigned),
                   field("left_out_theirs", &R::left_out_theirs));
}

}  // namespace vault_core::report
