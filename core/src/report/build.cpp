/*
 * Turns the library's statements, lines and account profiles into one finished report. It first
 * settles which statements are reported and which months the period holds, then reduces the lines
 * to those that count, each with its month and statement position. The month tables, recurring
 * commitments and notable items are all drawn from that one list, while coverage and
 * reconciliation come from the statements themselves. Positions tie the steps together, so the
 * list of reported statements must not change once lines have been matched to it. The summary is
 * written last, from the filled report.
 */
#include "report/build.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "analyse/merchant_key.h"
#include "analyse/recurring.h"
#include "base/strings.h"
#include "base/text.h"
#include "library/lines.h"
#include "library/profiles.h"
#include "library/statements.h"
#include "report/months.h"
#include "report/text.h"
#include "vault/object_kind.h"

namespace vault_core::report {
namespace {

using library::Line;
using library::Summary;
using profiles::Account;
using profiles::Doc;

constexpr std::string_view kTransfersIn = "Transfers in";
constexpr std::string_view kTransfersOut = "Transfers out";
constexpr std::string_view kLoanPayments = "Loan payments";

std::string month_of(Date d) { return format_date(d, "%Y-%m"); }

// The effective owner of an account, known only when the account's profile is found.
std::optional<profiles::Ownership> effective_owner(const Doc& doc, const Account& account) {
  const profiles::Profile* profile = doc.find_profile(account.profile);
  if (profile == nullptr) return std::nullopt;
  // An ownership set on the account wins over the one its profile's kind implies, so an account
  // under a `me` profile can still be theirs.
  if (account.ownership) return account.ownership;
  switch (profile->kind) {
    case profiles::ProfileKind::joint:
      return profiles::Ownership::joint;
    case profiles::ProfileKind::poa:
      return profiles::Ownership::theirs;
    case profiles::ProfileKind::me:
    case profiles::ProfileKind::business:
      return profiles::Ownership::mine;
  }
  return std::nullopt;
}

// An owner that is not known never equals theirs, so an account without a matching profile stays
// in the report even when theirs are hidden.
bool left_out_as_theirs(const Doc& doc, const Account& account, const Options& options) {
  return options.hide_theirs && effective_owner(doc, account) == profiles::Ownership::theirs;
}

// No list at all means every account is chosen; a list that is present but empty chooses none.
bool chosen(const Options& options, std::string_view account_id) {
  return !options.accounts || std::find(options.accounts->begin(), options.accounts->end(),
                                        account_id) != options.accounts->end();
}

// A missing date leaves its side blank, and the dash is printed either way.
std::string dates_text(const Summary& s) {
  return cat(s.period_start ? format_date(*s.period_start) : "", " \u2013 ",
             s.period_end ? format_date(*s.period_end) : "");
}

// Rows of one month table while it is being filled: label -> one amount per period month.
using Cells = std::map<std::string, std::vector<Decimal>, std::less<>>;

// A new row gets its full width at once, so callers may index it by month position directly. The
// reference stays valid while other labels are added, because map nodes do not move.
std::vector<Decimal>& row_of(Cells& cells, std::string_view label, std::size_t months) {
  auto it = cells.find(label);
  if (it == cells.end()) it = cells.emplace(label, std::vector<Decimal>(months)).first;
  return it->second;
}

// The rows come out sorted by label, the order of the map.
MonthTable table_of(const Cells& cells, const std::vector<std::string>& months,
                    const std::vector<bool>& missing) {
  MonthTable t{months, {}, missing};
  for (const auto& [label, amounts] : cells) t.rows.emplace_back(label, amounts);
  return t;
}

// The kinds of line the report treats apart; every other kind counts in no table.
enum class LineKind { income, transfer, spend, loan_payment, card_payment, other };

LineKind kind_of(std::string_view kind) {
  if (kind == "income") return LineKind::income;
  if (kind == "transfer") return LineKind::transfer;
  // A refund shares the table of spending and lowers it, because amounts are negated when they are
  // added there.
  if (kind == "spend" || kind == "refund") return LineKind::spend;
  if (kind == "loan_payment") return LineKind::loan_payment;
  if (kind == "card_payment" || kind == "card_payment_received") return LineKind::card_payment;
  return LineKind::other;
}

// A line that counts in the report: its position among the period months and the position of
// its statement among the reported statements.
struct Counted {
  // Points into the caller's lines, which must outlive the list of counted lines.
  const Line* line;
  std::size_t month;
  std::size_t statement;
  LineKind kind;
};

// Whether a statement's dates reach into the period months (none do when there are none).
bool overlaps(const Summary& s, const std::vector<std::string>& months) {
  if (months.empty()) return false;
  // Months are compared as "YYYY-MM" text, which sorts like the calendar. Only months matter: a
  // statement ending 2024-02-03 reaches a period that starts with "2024-02".
  if (s.period_start && month_of(*s.period_start) > months.back()) return false;
  if (s.period_end && month_of(*s.period_end) < months.front()) return false;
  return true;
}

// A statement the report covers, with the id and the name of the account it is assigned to
// (the name empty when no such account exists).
struct Reported {
  const Summary* summary;
  const std::string* account_id;
  std::string account_name;
};

struct Period {
  std::string from, to;
  std::vector<std::string> months;
};

// Each end of the period is settled on its own. The last month is the one asked for, else the
// latest month a statement ends in, else the month of the report's date. The first is the one
// asked for, else the earliest month a statement starts in, else the last month.
std::expected<Period, library::LibraryError> period_of(const std::vector<Reported>& reported,
                                                       const Options& options) {
  // Only the length is tested here: "2024-3" has six characters and is refused.
  const auto too_short = [](const std::optional<std::string>& m) {
    return m && char_count(*m) < 7;
  };
  if (too_short(options.from) || too_short(options.to)) {
    return std::unexpected(
        library::LibraryError::refused("the report's months must be written as YYYY-MM"));
  }
  Period p;
  std::optional<std::string> last, first;
  for (const Reported& r : reported) {
    const Summary* s = r.summary;
    if (s->period_end && (!last || month_of(*s->period_end) > *last))
      last = month_of(*s->period_end);
    if (s->period_start && (!first || month_of(*s->period_start) < *first)) {
      first = month_of(*s->period_start);
    }
  }
  if (options.to) {
    p.to = *options.to;
  } else if (last) {
    p.to = *last;
  } else if (char_count(options.generated) >= 7) {
    // "2024-05-17" gives "2024-05".
    p.to = std::string(char_slice(options.generated, 0, 7));
  } else {
    return std::unexpected(
        library::LibraryError::refused("the report's date must be written as YYYY-MM-DD"));
  }
  p.from = options.from ? *options.from : first ? *first : p.to;
  p.months = months_between(p.from, p.to);
  // A period that is too long loses its oldest months, and its start moves along with them. With a
  // limit of 24, a period of 30 months drops the first 6 and starts at the seventh, even if an
  // earlier start was asked for.
  if (p.months.size() > kMaxPeriodMonths) {
    p.months.erase(p.months.begin(), p.months.end() - kMaxPeriodMonths);
    p.from = p.months.front();
  }
  return p;
}

}  // namespace

// Joins statements to files through the file id in each statement's metadata, and keeps the first
// 16 characters of the file's digest. A statement whose file id or digest is absent or not text
// gets no entry, which the index later shows as an empty fingerprint.
std::map<std::string, std::string> fingerprints(
    const std::vector<std::pair<std::string, json::Value>>& statements,
    const std::vector<std::pair<std::string, json::Value>>& files) {
  std::unordered_map<std::string, std::string> digest_of;
  for (const auto& [id, meta] : files) {
    const json::Value& sha = json::member(meta, "sha256");
    if (sha.is_string()) digest_of[id] = std::string(char_slice(sha.get<std::string>(), 0, 16));
  }
  std::map<std::string, std::string> out;
  for (const auto& [id, meta] : statements) {
    const json::Value& file = json::member(meta, "file");
    if (!file.is_string()) continue;
    auto it = digest_of.find(file.get<std::string>());
    if (it != digest_of.end()) out[id] = it->second;
  }
  return out;
}

// The steps depend on their order: the chosen statements give the period, the period then narrows
// the statements, and only after that are positions handed out. The only refusal comes from
// settling the period.
std::expected<Report, library::LibraryError> build_from(const Sources& sources,
                                                        const Options& options) {
  const Doc& doc = sources.doc;
  Report report;

  // Statements: which are assigned, which are reported, and the account of each.
  std::vector<Reported> reported;
  for (const Summary& s : sources.summaries) {
    auto assigned = doc.statement_account.find(s.id);
    if (assigned == doc.statement_account.end()) {
      // Counted before any account or period choice, so the figure covers the unassigned
      // statements of the whole library, not just of this period.
      ++report.excluded_unassigned;
      continue;
    }
    if (!chosen(options, assigned->second)) continue;
    const Account* account = doc.find_account(assigned->second);
    // A statement assigned to an account that no longer exists is kept, with an empty account
    // name, since there is no owner to hide it by.
    if (account != nullptr && left_out_as_theirs(doc, *account, options)) continue;
    reported.push_back({&s, &assigned->second, account != nullptr ? account->name : ""});
  }

  auto period = period_of(reported, options);
  if (!period) return std::unexpected(period.error());
  const std::vector<std::string>& months = period->months;
  report.period = {period->from, period->to};

  // The period found, only the statements whose dates reach into it are reported: a
  // statement from years before would otherwise stand in the reconciliation and the index of
  // a report about other months. A missing date leaves that side open.
  std::erase_if(reported, [&](const Reported& r) { return !overlaps(*r.summary, months); });
  // The keys view ids held by the caller's summaries, so erasing from `reported` above did not
  // disturb them.
  std::unordered_map<std::string_view, std::size_t> position;  // statement id -> position
  for (std::size_t k = 0; k < reported.size(); ++k) position.emplace(reported[k].summary->id, k);
  std::unordered_map<std::string, std::size_t> month_at;
  for (std::size_t i = 0; i < months.size(); ++i) month_at.emplace(months[i], i);

  // Lines that count: of a reported statement, in the period, and not repeated on a PDF. The
  // lines of one statement come together and mostly share a few months, so the statement and
  // the month found for the previous line are tried first (and a month is written out as
  // text only once per calendar month).
  std::vector<Counted> counted;
  counted.reserve(sources.lines.size());
  std::unordered_map<std::int64_t, std::optional<std::size_t>> month_of_index;
  std::string_view last_statement;
  std::optional<std::size_t> last_position;
  for (const Line& l : sources.lines) {
    if (l.also_on_pdf) continue;
    // The null test forces a lookup for the very first line. Without it, an empty statement id
    // would equal the empty starting value and skip the search.
    if (l.statement_id() != last_statement || last_statement.data() == nullptr) {
      last_statement = l.statement_id();
      auto p = position.find(l.statement_id());
      last_position = p == position.end() ? std::nullopt : std::optional(p->second);
    }
    if (!last_position) continue;
    // A month outside the period is remembered too, as an empty slot, so it is formatted and
    // looked up only once.
    auto [slot, fresh] = month_of_index.try_emplace(month_index(l.date));
    if (fresh) {
      auto m = month_at.find(month_of(l.date));
      if (m != month_at.end()) slot->second = m->second;
    }
    if (slot->second) counted.push_back({&l, *slot->second, *last_position, kind_of(l.kind)});
  }

  if (options.hide_theirs) {
    for (const Account& a : doc.accounts) {
      // Only accounts that were chosen are counted as left out; one that was not asked for is not
      // reported as hidden.
      if (chosen(options, a.id) && left_out_as_theirs(doc, a, options)) ++report.left_out_theirs;
    }
  }

  // Accounts, their coverage and the months some account lacks.
  std::set<std::string> missing_months;
  for (const Account& a : doc.accounts) {
    if (!chosen(options, a.id) || left_out_as_theirs(doc, a, options)) continue;
    std::set<std::string> covered;
    for (const Reported& r : reported) {
      const Summary* s = r.summary;
      // Coverage needs both dates. A statement with one open side may be reported, yet it fills no
      // month here.
      if (*r.account_id != a.id || !s->period_start || !s->period_end) continue;
      // Touching a month is enough to cover it: a statement from 2024-01-20 to 2024-02-19 covers
      // both January and February.
      for (std::string& m : months_between(month_of(*s->period_start), month_of(*s->period_end))) {
        covered.insert(std::move(m));
      }
    }
    AccountRow row;
    row.name = a.name;
    row.account_type = a.account_type;
    if (auto owner = effective_owner(doc, a)) row.owner = profiles::json_name(*owner);
    if (options.show_institution) {
      row.institution = a.institution;
      row.last4 = a.last4;
    }
    // Names the first and last month covered, which may lie outside the period. Holes between them
    // are not visible here; those inside the period are listed as gaps.
    row.covered = covered.empty() ? "no statements"
                                  : cat(month_label(*covered.begin()), " \u2013 ",
                                        month_label(*covered.rbegin()));
    for (const std::string& m : months) {
      if (covered.contains(m)) continue;
      // One account lacking a month marks that month as missing for the whole report, which takes
      // it out of the averages. A gap known to be unobtainable counts the same and differs only in
      // its text.
      missing_months.insert(m);
      // The key pairs the month with the account's name, not its id.
      row.gaps.push_back(doc.known_gaps.contains({m, a.name})
                             ? cat(month_label(m), " (can't be obtained)")
                             : month_label(m));
    }
    report.accounts.push_back(std::move(row));
  }
  // Parallel to `months`, one flag for each; all three month tables get this same list.
  std::vector<bool> missing;
  for (const std::string& m : months) missing.push_back(missing_months.contains(m));

  // Month tables and spending by owner.
  Cells income, transfers, spending;
  std::map<std::string, OwnerAmounts, std::less<>> by_owner;
  for (const Counted& c : counted) {
    const Line& l = *c.line;
    const std::size_t i = c.month;
    switch (c.kind) {
      case LineKind::income:
        add_to(row_of(income, l.category, months.size())[i], l.amount);
        break;
      case LineKind::transfer:
        // An amount of zero falls to the outgoing side, where it changes no sum. Outgoing amounts
        // are negated, so both rows read as positive figures.
        if (l.amount.is_positive()) {
          add_to(row_of(transfers, kTransfersIn, months.size())[i], l.amount);
        } else {
          add_to(row_of(transfers, kTransfersOut, months.size())[i], -l.amount);
        }
        break;
      case LineKind::spend:
      case LineKind::loan_payment: {
        // All loan payments share one row, whatever category the line carries.
        const std::string_view label =
            c.kind == LineKind::loan_payment ? kLoanPayments : std::string_view(l.category);
        // The sign is turned because spending is stored as a negative amount: a purchase of -50.00
        // adds 50.00, and a refund of 20.00 then brings the row to 30.00.
        add_to(row_of(spending, label, months.size())[i], -l.amount);
        auto owners = by_owner.find(label);
        if (owners == by_owner.end()) owners = by_owner.emplace(label, OwnerAmounts()).first;
        const std::string_view owner = l.owner().empty() ? "unassigned" : l.owner();
        auto amount = owners->second.find(std::string(owner));
        if (amount == owners->second.end()) {
          amount = owners->second.emplace(owner, Decimal()).first;
        }
        // The same negated amount goes to the owner's share, so the shares of a label add up to
        // the total of its row.
        add_to(amount->second, -l.amount);
        break;
      }
      // These lines enter no table, but they stay in `counted`: outgoing card payments are still
      // considered as recurring commitments below.
      case LineKind::card_payment:
      case LineKind::other:
        break;
    }
  }
  report.income = table_of(income, months, missing);
  report.transfers = table_of(transfers, months, missing);
  report.spending = table_of(spending, months, missing);
  for (auto& [label, owners] : by_owner) report.spending_by_owner.emplace_back(label, owners);
  // Gives the owners a fixed order, and lists only those with at least one amount under some
  // label.
  for (std::string_view owner : {"mine", "joint", "theirs", "unassigned"}) {
    const bool occurs = std::any_of(by_owner.begin(), by_owner.end(), [&](const auto& entry) {
      return entry.second.contains(std::string(owner));
    });
    if (occurs) report.owners.emplace_back(owner);
  }

  // Recurring commitments, found among the counted lines with no payee names passed in. A
  // commitment is money going out, so lines that bring money in are never handed over.
  const auto may_recur = [](const Counted& c) {
    // The sign test also keeps refunds out, since they share the spend kind.
    return c.line->amount.is_negative() &&
           (c.kind == LineKind::spend || c.kind == LineKind::loan_payment ||
            c.kind == LineKind::card_payment);
  };
  std::vector<model::Transaction> transactions;
  transactions.reserve(static_cast<std::size_t>(std::count_if(counted.begin(), counted.end(), may_recur)));
  for (const Counted& c : counted) {
    if (!may_recur(c)) continue;
    model::Transaction& t = transactions.emplace_back();
    t.description = c.line->description;
    t.kind = c.line->kind;
    t.category = c.line->category;
    t.amount = c.line->amount;
    t.date = c.line->date;
    // Carries the position in `reported` rather than a printed number, so that a commitment found
    // below can be led back to its account.
    t.statement_number = static_cast<std::int64_t>(c.statement);
  }
  for (analyse::Recurring& r : analyse::recurring(transactions)) {
    RecurringRow row{r.category, r.label, r.amount, r.frequency, ""};
    // The general label is replaced by the payee's grouping key only when names were asked for;
    // otherwise the "item " label stands.
    if (options.payee_names && r.label.starts_with("item ") && !r.group_key.empty()) {
      row.label = title_case(r.group_key);
    }
    // The position is checked at both ends before it is used as an index; outside that range the
    // account stays empty.
    if (r.statement >= 0 && static_cast<std::size_t>(r.statement) < reported.size()) {
      row.account = reported[static_cast<std::size_t>(r.statement)].account_name;
    }
    report.recurring.push_back(std::move(row));
  }
  // Swapping with an empty vector gives the memory back now, where `clear` would keep the capacity
  // until the function ends.
  std::vector<model::Transaction>().swap(transactions);

  // Reconciliation and the statement index.
  for (const Reported& r : reported) {
    const Summary* s = r.summary;
    ReconRow row;
    row.statement =
        s->account.empty() ? s->file_name : cat(s->file_name, " (account ", s->account, ")");
    row.account = r.account_name;
    row.period = dates_text(*s);
    row.opening = s->opening;
    row.closing = s->closing;
    row.credits = s->money_in;
    // Negated so that debits appear in the report with the opposite sign to the stored money out.
    row.debits = -s->money_out;
    switch (s->check) {
      case library::Check::reconciles:
        row.status = "checked";
        break;
      case library::Check::gap:
        // The gap is shown without its sign, and a gap with no recorded difference shows as zero.
        row.status = cat("gap of ", money(s->difference.value_or(Decimal()).abs()));
        break;
      case library::Check::not_checkable:
        row.status = "no printed balances";
        break;
    }
    // Only a full match is ok. A statement without printed balances is not, so it lowers the count
    // of checked statements in the summary.
    row.ok = s->check == library::Check::reconciles;
    report.reconciliation.push_back(row);

    auto fp = sources.fingerprints.find(s->id);
    report.index.push_back({row.account, row.period, s->file_name,
                            fp == sources.fingerprints.end() ? "" : fp->second});
  }

  // Notable items: large amounts at merchants seen in fewer than three months (with money
  // going the same way), and every transfer. A period holds at most 24 months, so the months
  // of a merchant fit one bit each: [0] money out (or zero), [1] money in.
  static_assert(kMaxPeriodMonths <= 32);
  using MonthBits = std::array<std::uint32_t, 2>;
  std::unordered_map<std::string, MonthBits> merchant_months;
  // Remembers each line's merchant so that the key is worked out once. The pointers survive growth
  // of the map, because rehashing an `unordered_map` does not move its elements. A line without a
  // key keeps a null pointer.
  std::vector<const MonthBits*> merchant_of(counted.size(), nullptr);
  // This pass must finish before the next one starts, since whether a line is unusual depends on
  // every month its merchant appears in, later ones included.
  for (std::size_t k = 0; k < counted.size(); ++k) {
    const Counted& c = counted[k];
    std::string key = analyse::merchant_key(c.line->description);
    if (key.empty()) continue;
    MonthBits& bits = merchant_months[std::move(key)];
    // Several lines in one month set the same bit, so months are counted rather than lines.
    // Outgoing lines in months 0, 0 and 2 leave binary 101, which counts as two months.
    bits[c.line->amount.is_positive() ? 1 : 0] |= std::uint32_t{1} << c.month;
    merchant_of[k] = &bits;
  }
  std::vector<NotableRow> rows;
  for (std::size_t k = 0; k < counted.size(); ++k) {
    const Counted& c = counted[k];
    const Line& l = *c.line;
    std::string_view what;
    // Transfers are tested first, so they are listed whatever their size; the threshold applies
    // only to the kinds that follow.
    if (c.kind == LineKind::transfer) {
      what = "transfer";
    } else if (c.kind == LineKind::card_payment || l.amount.abs() < options.notable_threshold) {
      continue;
    } else if (merchant_of[k] == nullptr ||
               std::popcount((*merchant_of[k])[l.amount.is_positive() ? 1 : 0]) < 3) {
      what = "large item";
    } else {
      continue;
    }
    rows.push_back({l.date, reported[c.statement].account_name, std::string(l.description), l.amount,
                    std::string(what)});
  }
  // A stable sort keeps lines of the same day in the order they were read, and splitting the rows
  // afterwards keeps both lists in date order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const NotableRow& a, const NotableRow& b) { return a.date < b.date; });
  for (NotableRow& r : rows) {
    (r.what == "transfer" ? report.transfer_items : report.notable).push_back(std::move(r));
  }

  report.preparer = std::string(trim_white_space(options.preparer));
  report.generated = options.generated;
  report.app_version = options.app_version;
  report.watermark = report.preparer.empty()
                         ? cat("Shared on ", options.generated)
                         : cat("Shared by ", report.preparer, " on ", options.generated);
  report.notable_threshold = options.notable_threshold;
  // Must come after everything else is filled in, the threshold included, because it counts and
  // quotes the finished sections.
  report.summary = summary_lines(report);
  return report;
}

// Gathers the sources one after another and hands back the first error unchanged. The gathered
// values live in this function until `build_from` has returned.
std::expected<Report, library::LibraryError> build(library::Reading from,
                                                   const Options& options) {
  auto doc = library::profiles(from);
  if (!doc) return std::unexpected(std::move(doc.error()));
  auto lines = library::lines(from);
  if (!lines) return std::unexpected(std::move(lines.error()));
  auto summaries = library::list(from);
  if (!summaries) return std::unexpected(std::move(summaries.error()));
  const auto prints = fingerprints(from.vault.items(name_of(vault::ObjectKind::statement)),
                                   from.vault.items(name_of(vault::ObjectKind::statement_file)));
  return build_from({*doc, **lines, *summaries, prints}, options);
}

std::vector<std::pair<std::string, std::string>> summary_lines(const Report& report) {
  const MonthTable& months_of = report.income;
  const std::size_t n = months_of.months.size();
  std::size_t complete = 0;
  // A month without a flag counts as complete. The count comes from the income table but also
  // divides the spending, which works because `build_from` gives both tables the same flags.
  for (std::size_t i = 0; i < n; ++i)
    complete += i < months_of.missing.size() && months_of.missing[i] ? 0 : 1;

  // The total over every month and the average over the complete months; with no complete
  // month there is nothing to average, and the line says so instead of naming a figure.
  const auto figures = [&](const MonthTable& t, int section) {
    Decimal total, over_complete;
    for (const auto& [label, amounts] : t.rows) {
      for (std::size_t i = 0; i < amounts.size(); ++i) {
        add_to(total, amounts[i]);
        if (!(i < t.missing.size() && t.missing[i])) add_to(over_complete, amounts[i]);
      }
    }
    if (complete == 0) {
      return cat(money(total), " in total; no complete months to average (section ", section, ")");
    }
    // Half-even rounding takes a tie to the even cent, so 10.125 becomes 10.12. A division that
    // cannot be carried out gives zero.
    const Decimal average =
        over_complete.checked_div(Decimal::from_int(static_cast<std::int64_t>(complete)))
            .value_or(Decimal())
            .round(2, Rounding::half_even);
    return cat(money(total), " in total; ", money(average),
               " a month on average over complete months (section ", section, ")");
  };

  std::vector<std::string> missing;
  for (const AccountRow& a : report.accounts) {
    // Accounts without gaps are skipped, so an empty list means no chosen account lacks a month,
    // and the line then says "none".
    if (!a.gaps.empty()) missing.push_back(cat(a.name, ": ", join(a.gaps, ", ")));
  }
  const std::size_t checked =
      std::count_if(report.reconciliation.begin(), report.reconciliation.end(),
                    [](const ReconRow& r) { return r.ok; });
  return {
      {"Period", cat(month_label(report.period.first), " to ", month_label(report.period.second),
                     " (", n, " months)")},
      {"Accounts", cat(report.accounts.size(), " (section 1)")},
      {"Statements missing", missing.empty() ? "none" : join(missing, "; ")},
      {"Income received", figures(report.income, 2)},
      {"Spending", figures(report.spending, 3)},
      {"Recurring commitments", cat(report.recurring.size(), " (section 4)")},
      {"Statements checked", cat(checked, " of ", report.reconciliation.size(),
                                 " reconcile to their printed balances (section 5)")},
      {"Notable items",
       cat(report.notable.size(), " one-off amounts of ", money(report.notable_threshold),
           " or more (section 6); ", report.transfer_items.size(), " transfers (section 2)")},
  };
}

}  // namespace vault_core::report
