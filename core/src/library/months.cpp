/*
 * Works out month-by-month coverage from the statement summaries and the profiles document, and
 * edits the known gaps kept in that document. months() fills one map of rows in two passes: the
 * first counts statements, notes their balance checks and collects the months covered under each
 * label, and the second finds the holes between a label's first and last month. Either pass may
 * create a row, so a month without statements appears only as a hole. known_gap is settled last,
 * once `missing` is complete.
 */
#include "library/months.h"

#include <map>
#include <set>

#include "base/strings.h"
#include "library/profiles.h"
#include "library/statements.h"

namespace vault_core::library {

namespace {

std::string label_of(const Summary& s, const profiles::Doc& doc) {
  // An assignment to an account the document does not hold falls through to the statement's own
  // account text.
  auto it = doc.statement_account.find(s.id);
  if (it != doc.statement_account.end()) {
    if (const profiles::Account* a = doc.find_account(it->second)) return a->name;
  }
  if (!s.account.empty()) return cat("account ", s.account);
  return s.file_name;
}

}  // namespace

std::vector<std::string> months_between(Date a, Date b) {
  std::vector<std::string> out;
  const std::int64_t last = month_index(b);
  for (std::int64_t m = month_index(a); m <= last; ++m) out.push_back(format_month(month_from_index(m)));
  return out;
}

Month empty_month(std::string month) {
  Month m;
  m.month = std::move(month);
  return m;
}

Date first_day(std::string_view month) {
  if (auto ym = parse_month(month)) return ym->year() / ym->month() / std::chrono::day{1};
  return Date{};
}

std::expected<std::vector<Month>, LibraryError> months(Reading from) {
  auto doc = profiles(from);
  if (!doc) return std::unexpected(doc.error());
  auto summaries = list(from);
  if (!summaries) return std::unexpected(summaries.error());

  std::map<std::string, Month> rows;
  // Each label's covered months as month indexes: ordered as their texts are, and a range
  // between them needs no reading of texts back.
  std::map<std::string, std::set<std::int64_t>> covered;
  // Creates the row on first use. References into a std::map stay valid while others are added,
  // and the "YYYY-MM" keys sort in calendar order.
  auto row = [&](const std::string& m) -> Month& {
    auto it = rows.find(m);
    if (it == rows.end()) it = rows.emplace(m, empty_month(m)).first;
    return it->second;
  };

  for (const Summary& s : *summaries) {
    if (!s.period_start || !s.period_end) continue;
    const std::vector<std::string> span = months_between(*s.period_start, *s.period_end);
    // Must come before covered[] creates the label's set: the hole search below dereferences
    // begin() and rbegin(), which an empty set does not allow.
    if (span.empty()) continue;
    std::set<std::int64_t>& set = covered[label_of(s, *doc)];
    for (std::int64_t i = month_index(*s.period_start); i <= month_index(*s.period_end); ++i)
      set.insert(i);
    for (const std::string& m : span) {
      Month& r = row(m);
      ++r.statements;
      // One failing or uncheckable statement clears `checked` for the month, and nothing sets it
      // again.
      if (s.check == Check::gap) {
        r.gaps.push_back(s.id);
        r.checked = false;
      } else if (s.check == Check::not_checkable) {
        r.uncheckable.push_back(s.id);
        r.checked = false;
      }
    }
  }

  // Labels in ascending order, so each month's `missing` comes out sorted.
  for (const auto& [label, set] : covered) {
    // A label covering January, February and May is missing in March and April, but not in June.
    for (std::int64_t i = *set.begin(); i <= *set.rbegin(); ++i) {
      if (set.contains(i)) continue;
      Month& r = row(format_month(month_from_index(i)));
      r.missing.push_back(label);
      r.checked = false;
    }
  }

  std::vector<Month> out;
  out.reserve(rows.size());
  for (auto& [m, r] : rows) {
    // Holds only if every missing label is marked: with A and B missing and only A marked, it ends
    // false.
    r.known_gap = !r.missing.empty();
    for (const std::string& label : r.missing) {
      if (!doc->known_gaps.contains({r.month, label})) r.known_gap = false;
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::expected<void, LibraryError> set_known_gap(vault::Vault& vault, std::string_view month,
                                                const std::vector<std::string>& accounts,
                                                bool known) {
  // Adding a day lets the date parser judge the month: "2024-13" becomes "2024-13-01" and is
  // refused.
  if (month.size() != 7 || !json::parse_date_text(cat(month, "-01")))
    return std::unexpected(LibraryError::refused(cat("not a month: ", month)));
  auto doc = profiles(vault);
  if (!doc) return std::unexpected(doc.error());
  for (const std::string& label : accounts) {
    std::pair<std::string, std::string> pair(std::string(month), label);
    if (known)
      doc->known_gaps.insert(std::move(pair));
    else
      doc->known_gaps.erase(pair);
  }
  return save_profiles(vault, *doc);
}

}  // namespace vault_core::library
