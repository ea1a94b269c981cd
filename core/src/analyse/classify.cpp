#include "analyse/classify.h"

#include <array>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>

#include "analyse/pairing.h"
#include "base/pattern.h"
#include "base/text.h"
#include "base/two_threads.h"
#include "model/categories.h"
#include "rules/rule_index.h"

namespace vault_core::analyse {
namespace {

namespace line_kind = model::line_kind;
using model::Kind;
using model::Transaction;

// The fixed patterns are case-sensitive and always meet lower-cased text.
const Pattern& payment_word() {
  static PatternCell cell;
  return rx(cell, R"(\b(payments?|pymts?|pmts?|autopay|auto pay|auto-pay|thank you)\b)");
}
const Pattern& card_fee() {
  static PatternCell cell;
  return rx(cell,
            R"(\b(interest charge[ds]?|interest on|finance charge|late fee|annual fee|)"
            R"(membership fee|foreign transaction fee|transfer fee|advance fee|)"
            R"(returned payment fee|over ?limit fee|fee)\b)");
}
// A statement section about fees or interest (the PDF reader's section heading).
const Pattern& FEES_SEC() {
  static PatternCell cell;
  return rx(cell, R"(\b(fees?|interest)\b)");
}
const Pattern& debt_move() {
  static PatternCell cell;
  return rx(cell,
            R"(\b(balance transfers?|bal(?:ance)? xfer|bt from|cash advances?|convenience check)\b)");
}

// Every match of a fixed pattern holds one of a few words; a text with none of them (most
// lines) cannot match, and the engine need not run.
bool holds_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (text.find(w) != std::string_view::npos) return true;
  return false;
}
bool has_payment_word(std::string_view low) {
  return holds_any(low, {"pay", "pymt", "pmt", "thank you"}) && search(payment_word(), low);
}
bool has_card_fee(std::string_view low) {
  return holds_any(low, {"fee", "interest", "finance charge"}) && search(card_fee(), low);
}
bool in_fees_section(std::string_view low) {
  return holds_any(low, {"fee", "interest"}) && search(FEES_SEC(), low);
}
bool has_debt_move(std::string_view low) {
  return holds_any(low, {"transfer", "xfer", "bt from", "advance", "convenience check"}) &&
         search(debt_move(), low);
}

// How a card says it received a payment.
constexpr std::array<std::string_view, 8> PAYMENT_PHRASES = {
    "payment thank you", "payment - thank you", "autopay payment",   "online payment",
    "payment received",  "mobile payment",      "payment, thank you", "thank you for your payment",
};

// How a deposit account's line says money came back from a merchant.
constexpr std::array<std::string_view, 4> REFUND_PREFIXES = {
    "return ", "refund ", "merchandise return", "purchase return",
};

// Bank category texts that are about money movements, not spending.
constexpr std::array<std::string_view, 5> NOT_SPENDING_WORDS = {
    "payment", "credit", "fee", "interest", "transfer",
};

struct SourceRow {
  std::array<std::string_view, 7> words;  // unused slots are empty
  std::string_view category;
};
constexpr std::array<SourceRow, 11> SOURCE_ROWS = {{
    {{"grocer", "supermarket"}, "Groceries"},
    {{"gas", "fuel", "automotive", "auto ", "transport", "parking", "tolls"}, "Transport"},
    {{"restaurant", "dining", "food & drink", "food and drink", "fast food", "coffee"}, "Dining"},
    {{"merchandise", "shopping", "retail", "department", "clothing", "home improvement"},
     "Shopping"},
    {{"health", "medical", "pharmac", "drug store", "wellness"}, "Health"},
    {{"utilit", "bills", "phone", "internet", "cable"}, "Utilities"},
    {{"entertainment", "recreation", "personal"}, "Personal"},
    {{"travel", "airline", "lodging", "hotel"}, "Transport"},
    {{"education", "school", "childcare"}, "Education/childcare"},
    {{"insurance"}, "Insurance"},
    {{"subscription", "streaming", "digital"}, "Subscriptions"},
}};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A line is a full transaction or a lean counted row (whose texts are views: of the rules',
// which outlive the classification, or of the program's own); both are classified alike.
template <class Line>
const rules::Rule* first_match(const rules::RuleIndex& rules, const Line& line,
                               std::string_view low_description) {
  const rules::SearchText text(line.description, low_description);
  return rules.first_match(text, line.amount, line.is_check);
}

template <class Line>
void take_rule(Line& line, const rules::Rule& rule) {
  line.kind = rule.kind;
  line.category = rule.category;
  line.label = rule.label;
  line.by_rule = true;
}

template <class Line>
void set(Line& line, std::string_view kind, std::string_view category) {
  line.kind = kind;
  line.category = category;
}

// The category of a deposit refund, found from the text after its prefix word.
std::string_view refund_category(const rules::RuleIndex& rules, std::string_view low) {
  const std::size_t blank = low.find(' ');
  const std::string_view rest_view = blank == std::string_view::npos ? std::string_view{}
                                                                     : low.substr(blank + 1);
  const rules::SearchText rest(rest_view, rest_view);
  if (const rules::Rule* rule = rules.first_finding(rest))
    return rule->kind == line_kind::spend ? std::string_view(rule->category)
                                          : model::UNCATEGORIZED;
  return model::UNCATEGORIZED;
}

// A charge on a card: true when a debt or fee test decided the line.
template <class Line>
bool card_charge(Line& line, const rules::Rule* rule, std::string_view low_description,
                 std::string_view low_detail) {
  const bool fee_in_description = has_card_fee(low_description);
  if (has_debt_move(low_description) || has_debt_move(low_detail)) {
    if (!fee_in_description) {
      set(line, line_kind::debt_transfer, "");
      return true;
    }
  }
  if (fee_in_description || in_fees_section(low_detail)) {
    // A spending rule with a category of its own is more precise than "a fee".
    if (rule && rule->kind == line_kind::spend &&
        rule->category != model::CARD_INTEREST_AND_FEES)
      return false;
    set(line, line_kind::spend, model::CARD_INTEREST_AND_FEES);
    return true;
  }
  return false;
}

// A credit on a card: a payment the card received, else a refund.
template <class Line>
void card_credit(Line& line, const rules::Rule* rule, std::string_view low_description,
                 std::string_view low_detail) {
  bool payment = rule && (rule->kind == line_kind::transfer || rule->kind == line_kind::card_payment);
  for (std::size_t i = 0; !payment && i < PAYMENT_PHRASES.size(); ++i)
    payment = contains(low_description, PAYMENT_PHRASES[i]);
  payment = payment || has_payment_word(low_description) || contains(low_detail, "payment");
  if (payment) {
    line.kind = line_kind::card_payment_received;
    return;
  }
  if (rule && rule->kind == line_kind::spend) {
    take_rule(line, *rule);
    line.kind = line_kind::refund;
  } else {
    set(line, line_kind::refund, model::UNCATEGORIZED);
  }
}

// A spending line the bank gave a category of its own (a CSV export's column) takes it; a
// stored row keeps no such column.
void take_bank_category(Transaction& line) {
  if (auto category = from_source_category(line.bank_category)) {
    line.category = *category;
    line.basis = "card category";
  }
}
void take_bank_category(model::CountedRow&) {}

std::string_view section_of(const Transaction& line) { return line.section; }
std::string_view section_of(const model::CountedRow&) { return {}; }

template <class Line>
void other_line(Line& line, Kind account, const rules::Rule* rule,
                const rules::RuleIndex& rules, std::string_view low_description) {
  const bool below_zero = line.amount.is_negative();
  if (rule) {
    if (rule->kind == line_kind::spend && account == Kind::deposit && line.amount.is_positive()) {
      take_rule(line, *rule);
      line.kind = line_kind::refund;
    } else if (rule->kind == line_kind::income && below_zero) {
      set(line, line_kind::spend, model::UNCATEGORIZED);
    } else {
      take_rule(line, *rule);
    }
    return;
  }
  if (below_zero) {
    set(line, line_kind::spend, model::UNCATEGORIZED);
    take_bank_category(line);
    return;
  }
  if (account == Kind::deposit) {
    for (std::string_view prefix : REFUND_PREFIXES) {
      if (low_description.starts_with(prefix)) {
        set(line, line_kind::refund, refund_category(rules, low_description));
        return;
      }
    }
  }
  set(line, line_kind::income, model::OTHER_INCOME);
}

// From this many lines on, two threads classify them.
constexpr std::size_t kLinesForTwoThreads = 4096;

// The lower-cased texts of the line at hand, kept from line to line so that their room is
// allocated once.
struct Lowered {
  std::string description;
  std::string detail;
};

template <class Line>
void classify_line(Line& line, Kind account, const rules::RuleIndex& rules, Lowered& low) {
  to_lower(line.description, low.description);
  to_lower(section_of(line), low.detail);
  const std::string_view low_description = low.description;
  const std::string_view low_detail = low.detail;
  const rules::Rule* rule = first_match(rules, line, low_description);

  if (account == Kind::card && line.amount.is_negative()) {
    if (card_charge(line, rule, low_description, low_detail)) return;
  } else if (account == Kind::card && line.amount.is_positive()) {
    card_credit(line, rule, low_description, low_detail);
    return;
  }
  other_line(line, account, rule, rules, low_description);
}

}  // namespace

std::optional<std::string_view> from_source_category(std::string_view text) {
  const std::string low = to_lower(py_strip(text));
  if (low.empty()) return std::nullopt;
  for (std::string_view word : NOT_SPENDING_WORDS)
    if (contains(low, word)) return std::nullopt;
  for (const SourceRow& row : SOURCE_ROWS)
    for (std::string_view word : row.words)
      if (!word.empty() && contains(low, word)) return row.category;
  return std::nullopt;
}

// Each line is classified as it is copied out of its statement, while it is still in the cache.
// On a long list two threads take about half of the statements each, every one copying into
// its own part of the list (made first, its lines empty).
std::vector<Transaction> classify_lines(const std::vector<model::Statement>& statements,
                                        const std::vector<rules::Rule>& rules) {
  const StatementKinds kinds = statement_kinds(statements);
  std::size_t total = 0;
  for (const model::Statement& s : statements) total += s.transactions.size();
  const rules::RuleIndex index(rules);
  std::vector<Transaction> lines;
  if (total < kLinesForTwoThreads) {
    lines.reserve(total);
    Lowered low;
    for (const model::Statement& s : statements) {
      for (const Transaction& t : s.transactions) {
        Transaction& line = lines.emplace_back(t);
        classify_line(line, kind_of_line(kinds, line), index, low);
      }
    }
    return lines;
  }
  lines.resize(total);
  // The statements [first, last), whose lines start at `at` in the list.
  const auto copy_range = [&](std::size_t first, std::size_t last, std::size_t at) {
    Lowered low;
    for (std::size_t i = first; i < last; ++i) {
      for (const Transaction& t : statements[i].transactions) {
        Transaction& line = lines[at++];
        line = t;
        classify_line(line, kind_of_line(kinds, line), index, low);
      }
    }
  };
  std::size_t half = 0, before_half = 0;
  while (half < statements.size() && 2 * before_half < total)
    before_half += statements[half++].transactions.size();
  both_at_once([&] { copy_range(0, half, 0); },
               [&] { copy_range(half, statements.size(), before_half); });
  return lines;
}

std::vector<Transaction> classify(const std::vector<model::Statement>& statements,
                                  const std::vector<rules::Rule>& rules) {
  std::vector<Transaction> lines = classify_lines(statements, rules);
  pair_lines(statements, lines);
  return lines;
}

namespace {

// Every line classified where it is, on its own: on a long list two threads take half each,
// every one with its own lower-cased texts (the rules and patterns are only read).
template <class Line>
void classify_each(const std::vector<model::Statement>& statements, std::vector<Line>& lines,
                   const rules::RuleIndex& index) {
  const StatementKinds kinds = statement_kinds(statements);
  const auto classify_range = [&](std::size_t first, std::size_t last) {
    Lowered low;
    for (std::size_t i = first; i < last; ++i)
      classify_line(lines[i], kind_of_line(kinds, lines[i]), index, low);
  };
  const std::size_t count = lines.size();
  if (count < kLinesForTwoThreads) {
    classify_range(0, count);
  } else {
    const std::size_t half = count / 2;
    both_at_once([&] { classify_range(0, half); }, [&] { classify_range(half, count); });
  }
}

// `texts`' own copy of a text a row views, looked up by where the viewed text lies: the rows
// view a few hundred texts at most (the rules', the program's own, the labels made), each
// seen many times.
class KeptViews {
 public:
  explicit KeptViews(KeptTexts& texts) : texts_(texts) {}
  std::string_view operator()(std::string_view text) {
    if (text.empty()) return {};
    auto [at, added] = seen_.try_emplace(text.data(), text.size(), std::string_view());
    if (added || at->second.first != text.size()) at->second = {text.size(), texts_.keep(text)};
    return at->second.second;
  }

 private:
  KeptTexts& texts_;
  std::unordered_map<const char*, std::pair<std::size_t, std::string_view>> seen_;
};

}  // namespace

void classify_gathered(const std::vector<model::Statement>& statements,
                       std::vector<Transaction>& lines, const std::vector<rules::Rule>& rules) {
  classify_each(statements, lines, rules::RuleIndex(rules));
  pair_lines(statements, lines);
}

RowClassifier::RowClassifier(const std::vector<model::Statement>& statements,
                             const std::vector<rules::Rule>& rules)
    : kinds_(statement_kinds(statements)), index_(rules) {}

void RowClassifier::classify(std::span<model::CountedRow> rows) const {
  Lowered low;
  for (model::CountedRow& row : rows) classify_line(row, kind_of_line(kinds_, row), index_, low);
}

void pair_counted(const std::vector<model::Statement>& statements,
                  std::vector<model::CountedRow>& rows, KeptTexts& texts) {
  pair_lines(statements, rows, texts);
  // Until here a row's kind, category and label may view a rule's texts; from here on they
  // view the copies `texts` keeps.
  KeptViews kept(texts);
  for (model::CountedRow& row : rows) {
    row.kind = kept(row.kind);
    row.category = kept(row.category);
    row.label = kept(row.label);
  }
}

void classify_counted(const std::vector<model::Statement>& statements,
                      std::vector<model::CountedRow>& rows, const std::vector<rules::Rule>& rules,
                      KeptTexts& texts) {
  classify_each(statements, rows, rules::RuleIndex(rules));
  pair_counted(statements, rows, texts);
}

}  // namespace vault_core::analyse
