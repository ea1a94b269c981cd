/*
 * Builds the summary in two stages: summary_text adds up the lines and writes the text, then
 * checked either releases it or withholds it. summary ties them together by reading the lines,
 * then the profiles document for the deny-list, and running the check last. The two deny_list
 * overloads differ only in whether the document is already loaded.
 */
#include "handoff/summary.h"

#include <map>
#include <set>

#include "analyse/recurring.h"
#include "base/strings.h"
#include "base/text.h"
#include "library/lines.h"
#include "library/profiles.h"
#include "report/text.h"

namespace vault_core::handoff {
namespace {

using Sums = std::map<std::string, Decimal>;

// "{key} {amount}, ..." in key order, or "none".
std::string items(const Sums& sums) {
  if (sums.empty()) return "none";
  std::vector<std::string> out;
  for (const auto& [key, sum] : sums) out.push_back(cat(key, " ", m(sum)));
  return join(out, ", ");
}

}  // namespace

std::string m(const Decimal& amount) { return report::money(amount); }

// One pass fills the income, spending and owner sums and gathers transactions for the recurring
// search; the text is then written from those.
std::string summary_text(const std::vector<library::Line>& lines, std::optional<Date> from,
                         std::optional<Date> to) {
  std::map<std::string, Sums> income, spending;  // month -> category -> sum
  Sums by_owner;
  std::vector<model::Transaction> kept;
  for (const library::Line& l : lines) {
    // A line also found on a PDF would otherwise count twice. The strict comparisons keep lines
    // dated exactly on either limit.
    if (l.also_on_pdf || (from && l.date < *from) || (to && l.date > *to)) continue;
    // Year first and a two-digit month make text order the same as time order, which the period
    // line and both monthly lists rely on.
    const std::string month = format_date(l.date, "%Y-%m");
    if (l.kind == "income") {
      report::add_to(income[month][std::string(l.category)], l.amount);
    } else if (l.kind == "spend" || l.kind == "refund" || l.kind == "loan_payment") {
      const std::string_view key =
          l.kind == "loan_payment" ? std::string_view("Loan payments") : l.category;
      // Money out is negative, so the sign is turned to show spending as positive and let refunds
      // reduce it: a spend of -50.00 and a refund of 20.00 in one category leave 30.00.
      report::add_to(spending[month][std::string(key)], -l.amount);
      report::add_to(by_owner[std::string(l.owner().empty() ? "not assigned" : l.owner())], -l.amount);
    }
    // Every line that passed the filter gets here, including kinds counted as neither income nor
    // spending. The description serves the recurring search and isn't written to the text.
    model::Transaction t;
    t.description = l.description;
    t.kind = l.kind;
    t.category = l.category;
    t.amount = l.amount;
    t.date = l.date;
    kept.push_back(std::move(t));
  }
  // Taking the months of both maps gives the two lists the same rows: a month with income alone
  // still has a spending row ending in "none".
  std::set<std::string> months;
  for (const auto& [month, sums] : income) months.insert(month);
  for (const auto& [month, sums] : spending) months.insert(month);

  std::string text = "Money summary (de-identified; amounts in dollars)\n";
  // These are the first and last months with income or spending, not the limits asked for.
  if (!months.empty()) text += cat("Period: ", *months.begin(), " to ", *months.rbegin(), "\n");
  text += "\nMonthly income by type:\n";
  for (const std::string& month : months) {
    auto it = income.find(month);
    text += cat("- ", month, ": ", items(it == income.end() ? Sums{} : it->second), "\n");
  }
  text += "\nMonthly spending by category:\n";
  for (const std::string& month : months) {
    auto it = spending.find(month);
    // The conditional yields a temporary copy in either case, and binding it to a const reference
    // keeps it alive for the rest of the loop body.
    const Sums& sums = it == spending.end() ? Sums{} : it->second;
    Decimal total;
    for (const auto& [category, sum] : sums) report::add_to(total, sum);
    text += cat("- ", month, ": total ", m(total), "; ", items(sums), "\n");
  }
  if (!by_owner.empty()) text += cat("\nSpending by owner, whole period: ", items(by_owner), "\n");
  // Transactions without labels: every charge is named "item N", never after its merchant.
  const std::vector<analyse::Recurring> charges = analyse::recurring(kept);
  if (!charges.empty()) {
    std::vector<std::string> out;
    for (const analyse::Recurring& r : charges) {
      out.push_back(cat(r.category, " (", r.label, ") ", m(r.amount)));
    }
    text += cat("\nRecurring monthly charges: ", join(out, ", "), "\n");
  }
  return text;
}

std::vector<std::string> deny_list(const profiles::Doc& doc,
                                   const std::vector<std::string>& extra) {
  std::vector<std::string> terms = extra;
  for (const profiles::Profile& p : doc.profiles) {
    terms.insert(terms.end(), p.people.begin(), p.people.end());
    if (p.principal) terms.push_back(*p.principal);
    if (p.agent) terms.push_back(*p.agent);
    terms.push_back(p.label);
  }
  for (const profiles::Account& a : doc.accounts) {
    terms.push_back(a.name);
    terms.push_back(a.institution);
    terms.push_back(a.last4);
  }
  // Drops blank and one-character entries, such as an account's empty last four digits. The length
  // is taken after trimming, so " A " goes too.
  std::erase_if(terms, [](const std::string& t) { return char_count(trim_white_space(t)) < 2; });
  return terms;
}

HandOff checked(std::string text, const std::vector<std::string>& deny) {
  std::vector<redact::Finding> found = redact::problems(text, deny);
  // One finding is enough to withhold the whole text; no partly cleaned version is made.
  if (!found.empty()) return {"", std::move(found)};
  return {std::move(text), {}};
}

std::expected<std::vector<std::string>, library::LibraryError> deny_list(
    library::Reading from, const std::vector<std::string>& extra) {
  auto doc = library::profiles(from);
  if (!doc) return std::unexpected(std::move(doc.error()));
  return deny_list(*doc, extra);
}

std::expected<HandOff, library::LibraryError> summary(library::Reading records,
                                                      std::optional<Date> from,
                                                      std::optional<Date> to,
                                                      const std::vector<std::string>& extra) {
  auto lines = library::lines(records);
  if (!lines) return std::unexpected(std::move(lines.error()));
  std::string text = summary_text(**lines, from, to);
  auto deny = deny_list(records, extra);
  // A profiles document that can't be read ends in an error, so the text never leaves without its
  // check against the household's names.
  if (!deny) return std::unexpected(std::move(deny.error()));
  return checked(std::move(text), *deny);
}

}  // namespace vault_core::handoff
