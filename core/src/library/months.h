// Monthly coverage: for each calendar month, how many stored statements cover it, which of
// them do not add up or cannot be checked, and which accounts have no statement for a month
// between their first and last covered months; and the known gaps the user marks.
//
// An account is named by its label: the name of the account the statement is assigned to,
// else "account {}" with the reader's account text, else the file name. A statement counts in
// every month from its period start to its period end; one without both dates, or whose end
// lies in an earlier month than its start, counts nowhere. Computed on every call from the
// summaries the index keeps (statements.h) and the profiles document.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/json.h"
#include "library/error.h"
#include "library/reading.h"
#include "vault/vault.h"

namespace vault_core::library {

// One month of the calendar. Its JSON form is built at run time, so its keys come out sorted.
struct Month {
  std::string month;  // "YYYY-MM"
  std::size_t statements = 0;
  bool checked = true;
  std::vector<std::string> gaps;         // ids of statements that do not add up
  std::vector<std::string> uncheckable;  // ids of statements without both balances
  std::vector<std::string> missing;      // account labels, ascending bytes
  bool known_gap = false;

  bool operator==(const Month&) const = default;
};

constexpr auto json_record(const Month*) {
  using namespace json;
  return record<Month>("Month", field("month", &Month::month),
                       field("statements", &Month::statements), field("checked", &Month::checked),
                       field("gaps", &Month::gaps), field("uncheckable", &Month::uncheckable),
                       field("missing", &Month::missing), field("known_gap", &Month::known_gap));
}

// The calendar rows in ascending month order.
std::expected<std::vector<Month>, LibraryError> months(Reading from);

// "YYYY-MM" of every month from a's to b's, both included; empty when a's month is later.
std::vector<std::string> months_between(Date a, Date b);
Month empty_month(std::string month);
// The first day of a "YYYY-MM" month that months() wrote.
Date first_day(std::string_view month);

// Marks (known) or unmarks each (month, label) pair as a known gap. Refuses "not a month: {}"
// for a month text that is not "YYYY-MM".
std::expected<void, LibraryError> set_known_gap(vault::Vault& vault, std::string_view month,
                                                const std::vector<std::string>& accounts,
                                                bool known);

}  // namespace vault_core::library
