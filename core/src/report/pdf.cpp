/*
 * Lays out a finished report as a PDF and returns its bytes. `to_pdf` creates one `Doc` and passes
 * it by reference through the sections; the document keeps the writing position, so the order of
 * calls is the order on the pages. The table helpers turn a section's rows into text cells and
 * hand them over with column widths and alignments, which must agree in number with the headers
 * and cells. `checked_line` and `prepared_line` only compose sentences for the first page.
 */
#include "report/pdf.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "base/strings.h"
#include "base/text.h"
#include "report/text.h"

namespace vault_core::report {
namespace {

using pdfwrite::Align;
using pdfwrite::Doc;
using Row = std::vector<std::string>;

constexpr Align L = Align::Left;
constexpr Align R = Align::Right;

constexpr double kTableSize = 7.5;
// Eight columns have to share the width that other tables divide among four to six, hence the
// smaller type.
constexpr double kReconSize = 7;
constexpr double kParaSize = 9;
constexpr double kHeadingSize = 13;
// Months per table part. The label column of 152 plus 6 columns of 60 makes 512, the same total as
// the fixed-width tables below; a seventh month would make it 572.
constexpr std::size_t kChunk = 6;

constexpr std::string_view kTitle = "Financial records summary";
constexpr std::string_view kFooter =
    "Prepared from the statements listed in Appendix A. Not legal or financial advice.";
// This wording depends on code elsewhere: `month_table_pdf` must keep counting marked months in
// its averages table, and the CSV writer must keep writing amounts recorded in them. Change them
// together.
constexpr std::string_view kMissingNote =
    "* A statement is missing for this month, so its figures are incomplete and aren't shown "
    "here. The averages below and the CSV files include what was recorded.";

// A list shorter than the months is accepted: a month past its end counts as not missing.
bool flagged(const std::vector<bool>& missing, std::size_t i) {
  return i < missing.size() && missing[i];
}

void table(Doc& doc, std::span<const double> widths, std::span<const Align> aligns,
           const std::vector<std::string>& headers, const std::vector<Row>& rows,
           double size = kTableSize) {
  doc.table(widths, aligns, headers, rows, size);
}

// Joining only the parts that exist avoids a stray comma: both give "Name, ending 1234", the
// digits alone give "ending 1234", and neither gives an empty cell.
std::string institution_cell(const AccountRow& a) {
  std::vector<std::string> parts;
  if (!a.institution.empty()) parts.push_back(a.institution);
  if (!a.last4.empty()) parts.push_back(cat("ending ", a.last4));
  return join(parts, ", ");
}

void accounts_table(Doc& doc, const std::vector<AccountRow>& accounts) {
  static constexpr std::array<double, 6> widths = {92, 48, 40, 150, 90, 92};
  static constexpr std::array<Align, 6> aligns = {L, L, L, L, L, L};
  std::vector<Row> rows;
  rows.reserve(accounts.size());
  for (const AccountRow& a : accounts) {
    rows.push_back({a.name, a.account_type, a.owner, institution_cell(a), a.covered,
                    a.gaps.empty() ? "none" : join(a.gaps, ", ")});
  }
  table(doc, widths, aligns,
        {"Account", "Type", "Owner", "Institution", "Statements", "Months missing"}, rows);
}

// Transfer items and notable items share the row type but not the columns.
void items_table(Doc& doc, const std::vector<NotableRow>& items, bool with_type) {
  // Both layouts add up to 512. The type column's 110 is taken from the account, description and
  // amount columns, so widening one column means narrowing another.
  static constexpr std::array<double, 4> transfer_widths = {58, 110, 250, 94};
  static constexpr std::array<Align, 4> transfer_aligns = {L, L, L, R};
  static constexpr std::array<double, 5> notable_widths = {58, 90, 190, 64, 110};
  static constexpr std::array<Align, 5> notable_aligns = {L, L, L, R, L};
  std::vector<Row> rows;
  rows.reserve(items.size());
  for (const NotableRow& n : items) {
    Row row = {format_date(n.date), n.account, n.description, money(n.amount)};
    // The fifth cell is added under the same condition that picks the five-column layout below;
    // the two tests must stay in step.
    if (with_type) row.push_back(n.what);
    rows.push_back(std::move(row));
  }
  if (with_type) {
    table(doc, notable_widths, notable_aligns, {"Date", "Account", "Description", "Amount", "Type"},
          rows);
  } else {
    table(doc, transfer_widths, transfer_aligns, {"Date", "Account", "Description", "Amount"},
          rows);
  }
}

// The columns keep their widths whatever the number of owners, so five or more run past the
// margin; each cell is still shortened to its own column.
void owner_table(Doc& doc, const Report& report) {
  // Widths, alignments and headers grow together, one entry per owner, because the number of
  // owners is known only at run time. Four owners need 152 + 4 × 70 + 70 = 502, within the 512 of
  // the other tables; five need 572.
  std::vector<double> widths = {152};
  std::vector<Align> aligns = {L};
  std::vector<std::string> headers = {"Category"};
  for (const std::string& owner : report.owners) {
    widths.push_back(70);
    aligns.push_back(R);
    headers.push_back(owner);
  }
  widths.push_back(70);
  aligns.push_back(R);
  headers.emplace_back("Total");
  std::vector<Row> rows;
  rows.reserve(report.spending_by_owner.size());
  for (const auto& [category, amounts] : report.spending_by_owner) {
    Row row = {category};
    for (const std::string& owner : report.owners) {
      // Cells follow the order of `report.owners`, as the headers do; an owner with no entry for
      // the category shows a zero amount.
      auto it = amounts.find(owner);
      row.push_back(money(it == amounts.end() ? Decimal() : it->second));
    }
    // The total runs over the category's own amounts, not over the owner columns, so an amount
    // under a name that isn't in `report.owners` counts here without having a column.
    Decimal total;
    for (const auto& [owner, amount] : amounts) add_to(total, amount);
    row.push_back(money(total));
    rows.push_back(std::move(row));
  }
  table(doc, widths, aligns, headers, rows);
}

void recurring_table(Doc& doc, const std::vector<RecurringRow>& recurring) {
  static constexpr std::array<double, 5> widths = {120, 120, 70, 70, 132};
  static constexpr std::array<Align, 5> aligns = {L, L, R, L, L};
  std::vector<Row> rows;
  rows.reserve(recurring.size());
  for (const RecurringRow& r : recurring) {
    rows.push_back({r.category, r.label, money(r.amount), r.frequency, r.account});
  }
  table(doc, widths, aligns, {"Category", "Item", "Amount", "Frequency", "Account"}, rows);
}

void reconciliation_table(Doc& doc, const std::vector<ReconRow>& recon) {
  static constexpr std::array<double, 8> widths = {95, 70, 95, 45, 45, 45, 45, 72};
  static constexpr std::array<Align, 8> aligns = {L, L, L, R, R, R, R, L};
  const std::vector<std::string> headers = {"Statement", "Account", "Period", "Opening",
                                            "Credits",   "Debits",  "Closing", "Status"};
  std::vector<Row> rows;
  std::vector<bool> marked;
  rows.reserve(recon.size());
  marked.reserve(recon.size());
  for (const ReconRow& r : recon) {
    rows.push_back({r.statement, r.account, r.period, opt_money(r.opening), money(r.credits),
                    money(r.debits), opt_money(r.closing), r.status});
    // One flag per row, pushed in the same pass so that the two lists stay aligned. A row that
    // isn't `ok` is marked even when the reason is that it has no printed balances.
    marked.push_back(!r.ok);
  }
  doc.table_marked(widths, aligns, headers, rows, marked, kReconSize);
}

void index_table(Doc& doc, const std::vector<IndexRow>& index) {
  static constexpr std::array<double, 4> widths = {100, 120, 182, 110};
  static constexpr std::array<Align, 4> aligns = {L, L, L, L};
  std::vector<Row> rows;
  rows.reserve(index.size());
  for (const IndexRow& i : index) rows.push_back({i.account, i.period, i.file_name, i.fingerprint});
  table(doc, widths, aligns, {"Account", "Period", "File", "Fingerprint"}, rows);
}

// A heading that always opens a page of its own, at the top of it.
void page_heading(Doc& doc, std::string_view text) {
  doc.new_page();
  doc.heading(text, kHeadingSize);
}

}  // namespace

// Prints a month table in two stages: the months in parts of up to six columns, each with its own
// total row, then one table of figures per row for the whole period. Fourteen months give parts of
// 6, 6 and 2. With no months the first stage prints nothing and only the second table appears.
void month_table_pdf(Doc& doc, const MonthTable& table, std::string_view first_header) {
  const std::size_t n = table.months.size();
  for (std::size_t start = 0; start < n; start += kChunk) {
    const std::size_t end = std::min(n, start + kChunk);
    std::vector<double> widths = {152};
    std::vector<Align> aligns = {L};
    std::vector<std::string> headers = {std::string(first_header)};
    // Starts afresh for each part, so the note about missing statements is printed only under a
    // part that has a marked month.
    bool any_missing = false;
    for (std::size_t i = start; i < end; ++i) {
      widths.push_back(60);
      aligns.push_back(R);
      const bool missing = flagged(table.missing, i);
      any_missing = any_missing || missing;
      headers.push_back(missing ? cat(month_label(table.months[i]), " *")
                                : month_label(table.months[i]));
    }
    std::vector<Row> rows;
    rows.reserve(table.rows.size() + 1);
    // Indexed from the start of the part, not of the period: in the part starting at 6, month
    // index 7 adds to `totals[1]`.
    std::vector<Decimal> totals(end - start);
    for (const auto& [label, amounts] : table.rows) {
      Row row = {label};
      for (std::size_t i = start; i < end; ++i) {
        // A row with fewer amounts than there are months is read as zero for the rest, which keeps
        // the cell count equal to the header count.
        const Decimal amount = i < amounts.size() ? amounts[i] : Decimal();
        add_to(totals[i - start], amount);
        // A marked month shows "missing" even when an amount was recorded for it, unlike the CSV
        // files, where only a zero is replaced. The total row below hides the same columns, so a
        // partial sum is never shown as a month's total.
        row.push_back(flagged(table.missing, i) ? "missing" : money(amount));
      }
      rows.push_back(std::move(row));
    }
    Row total = {"Total"};
    for (std::size_t i = start; i < end; ++i) {
      total.push_back(flagged(table.missing, i) ? "missing" : money(totals[i - start]));
    }
    rows.push_back(std::move(total));
    doc.table(widths, aligns, headers, rows, kTableSize);
    if (any_missing) doc.para(kMissingNote, 8);
  }

  // These figures use the row's whole list of amounts, those of marked months included, so a row's
  // total can be more than the month cells above add up to.
  static constexpr std::array<double, 4> widths = {152, 90, 90, 180};
  static constexpr std::array<Align, 4> aligns = {L, R, R, R};
  std::vector<Row> rows;
  rows.reserve(table.rows.size());
  for (const auto& [label, amounts] : table.rows) {
    Decimal total;
    for (const Decimal& a : amounts) add_to(total, a);
    const auto [average, lowest, highest] = avg_range(amounts);
    rows.push_back({label, money(total), money(average), cat(money(lowest), " to ", money(highest))});
  }
  doc.table(widths, aligns,
            std::vector<std::string>{std::string(first_header), "Total", "Monthly average",
                                     "Monthly range"},
            rows, kTableSize);
}

// Sorts each statement into one of three groups: reconciled, no printed balances, or not
// reconciled. With 5 statements, 3 of them `ok` and 1 without either balance, the sentence reports
// 3, 1 that doesn't and 1 without balances.
std::string checked_line(const std::vector<ReconRow>& rows) {
  std::size_t reconciled = 0, without_balances = 0;
  for (const ReconRow& r : rows) {
    // `ok` is tested first, so the groups can't overlap and the subtraction below can't go under
    // zero. A row that isn't `ok` and has just one of its two balances falls into the not
    // reconciled group.
    if (r.ok) {
      ++reconciled;
    } else if (!r.opening && !r.closing) {
      ++without_balances;
    }
  }
  // Without the check for an empty list, 0 == 0 would claim that every statement reconciles when
  // there are none; instead the counts are given as zeros.
  if (!rows.empty() && reconciled == rows.size()) {
    return "Every statement in Appendix A reconciles to its own printed balances; see section 5.";
  }
  // A count of one takes the verb's singular form ("1 has", not "1 have").
  const std::size_t not_reconciled = rows.size() - reconciled - without_balances;
  return cat(
      "Each statement was checked against its printed balances where it has them. Section 5 "
      "gives the result for every statement: ",
      reconciled, reconciled == 1 ? " reconciles, " : " reconcile, ", not_reconciled,
      not_reconciled == 1 ? " doesn't, and " : " don't, and ", without_balances,
      without_balances == 1 ? " has" : " have", " no printed balances to check against.");
}

std::string prepared_line(std::string_view preparer, std::string_view app_version,
                          std::string_view generated) {
  // Trimming comes before the test, so a preparer made only of spaces gets the sentence without a
  // name instead of a blank after "Prepared by".
  const std::string_view who = trim_white_space(preparer);
  if (who.empty()) return cat("Prepared using Corvelle ", app_version, ". Generated ", generated, ".");
  return cat("Prepared by ", who, " using Corvelle ", app_version, ". Generated ", generated, ".");
}

Bytes to_pdf(const Report& report) {
  Doc doc{std::string(kTitle), std::string(kFooter)};
  doc.set_header(report.watermark);

  // PDF heights grow upwards, so subtracting moves the title down the first page.
  doc.y -= 80;
  doc.heading(kTitle, 22);
  doc.para(cat("Period: ", month_label(report.period.first), " to ",
               month_label(report.period.second)),
           11);
  doc.para(prepared_line(report.preparer, report.app_version, report.generated), 11);
  doc.para(checked_line(report.reconciliation), 11);
  // The count is printed so that a reader knows rows were left out; at zero the sentence is
  // dropped.
  if (report.excluded_unassigned > 0) {
    doc.para(cat(report.excluded_unassigned,
                 " rows on statements not assigned to an account are not included."),
             kParaSize);
  }

  page_heading(doc, "Summary");
  doc.para("The figures in this report on one page. Each line points to the section with the "
           "detail.",
           kParaSize);
  // The summary lines arrive complete in the report and are printed as they are; nothing is
  // recalculated here.
  for (const auto& [label, text] : report.summary) doc.para(cat(label, ": ", text), 10);

  page_heading(doc, "1. Accounts");
  accounts_table(doc, report.accounts);

  doc.heading("2. Monthly income received", kHeadingSize);
  month_table_pdf(doc, report.income, "Source");
  // The whole transfers part, its explanation included, is left out when the table has no rows.
  // The item list is nested inside, so it appears only together with the table its introduction
  // refers to. The CSV files for transfers are written either way.
  if (!report.transfers.rows.empty()) {
    doc.para(
        "Transfers (not counted as income or spending). An amount counts as a transfer when it "
        "matches an opposite amount on another statement within four days, or when the bank's "
        "description or the preparer's rules call it a transfer. The other account may not be "
        "in this report. Each transfer is listed after this table:",
        kParaSize);
    month_table_pdf(doc, report.transfers, "Transfers");
    if (!report.transfer_items.empty()) items_table(doc, report.transfer_items, false);
  }

  doc.heading("3. Monthly spending by category", kHeadingSize);
  month_table_pdf(doc, report.spending, "Category");
  doc.para("Spending by category and owner, for the whole period:", kParaSize);
  owner_table(doc, report);

  doc.heading("4. Recurring commitments", kHeadingSize);
  if (report.recurring.empty()) {
    doc.para("No charges repeat monthly at a similar amount in this period.", kParaSize);
  } else {
    recurring_table(doc, report.recurring);
  }

  doc.heading("5. Reconciliation", kHeadingSize);
  doc.para("Each statement: opening balance, plus credits, minus debits, against the printed "
           "closing balance. Statements that don't reconcile are shown in red.",
           kParaSize);
  reconciliation_table(doc, report.reconciliation);

  doc.heading("6. Notable items", kHeadingSize);
  // The threshold is taken from the report, so the sentence states the level that was chosen for
  // it.
  doc.para(cat("One-off amounts of ", money(report.notable_threshold),
               " or more (the person preparing this report chose that level). Transfers are "
               "listed in section 2; regular income and bills that recur in three or more months "
               "are in sections 2 to 4."),
           kParaSize);
  if (report.notable.empty()) {
    doc.para("None in this period.", kParaSize);
  } else {
    items_table(doc, report.notable, true);
  }

  doc.heading("Appendix A. Statement fingerprints", kHeadingSize);
  doc.para("For checking the files weren't changed: each source statement and a fingerprint of "
           "the file (the start of its SHA-256 hash). Anyone with the original file can compute "
           "the same fingerprint to check it hasn't been altered.",
           kParaSize);
  index_table(doc, report.index);

  // `finish` is called on the moved document, which gives it up; anything to be drawn has to come
  // before this line.
  return std::move(doc).finish();
}

}  // namespace vault_core::report
