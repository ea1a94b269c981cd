#include "analyse/pairing.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <tuple>
#include <string_view>
#include <utility>

#include "analyse/merchant_key.h"
#include "base/date.h"
#include "base/text.h"

namespace vault_core::analyse {

namespace {

using model::Kind;
using model::Statement;
using model::Transaction;

constexpr std::int64_t kTransferWindow = 4;
constexpr std::int64_t kCardPaymentWindow = 10;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

constexpr std::array<std::string_view, 5> kReturnWords = {
    "return ", "refund", "merchandise return", "purchase return", "credit return"};

// The passes read and write the same fields of a full transaction and of a lean counted row,
// whose texts are views: the passes are written once for both.
// Which lines sit on a card, looked up once for all the passes: OnCard[i] for line i.
using OnCard = std::vector<char>;

template <class Line>
OnCard on_card(const std::vector<Line>& lines, const StatementKinds& kinds) {
  OnCard out(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) out[i] = kind_of_line(kinds, lines[i]) == Kind::card;
  return out;
}

template <class Line>
std::int64_t day_of(const Line& t) {
  return to_days(t.date);
}

void clear_text(std::string& text) { text.clear(); }
void clear_text(std::string_view& text) { text = {}; }

// A label a pass makes (a card series' name) as a field of the line type takes it: a
// transaction copies it, a counted row views it where `texts` keeps it.
struct MadeLabels {
  KeptTexts* texts = nullptr;
  std::string operator()(std::string label, const Transaction*) const { return label; }
  std::string_view operator()(const std::string& label, const model::CountedRow*) const {
    return texts->keep(label);
  }
};

// An amount in a canonical form (no trailing zeros after the point, never a negative zero), so
// that equal values give equal keys: 12.5 and 12.50 meet in one bucket.
struct Money {
  Decimal::u128 mantissa = 0;
  int scale = 0;
  bool negative = false;
  friend bool operator==(const Money&, const Money&) = default;
};

Money money_of(const Decimal& d) {
  const Decimal n = d.normalized();
  return Money{n.mantissa(), n.scale(), n.is_negative()};
}

Money opposite(Money m) {
  if (m.mantissa != 0) m.negative = !m.negative;
  return m;
}

// Candidate lines filed by amount, each amount's lines sorted by day and then line order, so
// that the lines of one amount within a window of days lie side by side. Looking a line up only
// narrows down where to look: the caller still tests every line it is shown and settles ties by
// line order itself, so the result is what a scan of every line would give. One list sorted
// once, rather than a list per amount: years of lines hold tens of thousands of amounts.
class CandidateIndex {
 public:
  struct Entry {
    std::int64_t day;
    std::size_t line;
    // What the caller noted about the line when adding it (facts that hold while it waits).
    std::uint32_t notes;
  };

  template <class Line>
  void add(std::size_t index, const Line& t, std::uint32_t notes = 0) {
    filed_.push_back(Filed{key_of(money_of(t.amount)), Entry{day_of(t), index, notes}});
  }

  // Call once every line has been added. Lines are added in line order, so amount, day and
  // line order is the order a sort of each amount's lines by day that keeps their order gives.
  void seal() {
    std::sort(filed_.begin(), filed_.end(), [](const Filed& a, const Filed& b) {
      return std::tie(a.key, a.entry.day, a.entry.line) < std::tie(b.key, b.entry.day, b.entry.line);
    });
  }

  // Calls visit(entry) for every line of `amount` dated within `window` days of `day`.
  template <typename Visit>
  void each_entry(const Money& amount, std::int64_t day, std::int64_t window, Visit&& visit) const {
    const Key key = key_of(amount);
    auto at = std::lower_bound(filed_.begin(), filed_.end(), std::pair(key, day - window),
                               [](const Filed& f, const std::pair<Key, std::int64_t>& k) {
                                 return std::tie(f.key, f.entry.day) < std::tie(k.first, k.second);
                               });
    for (; at != filed_.end() && at->key == key && at->entry.day <= day + window; ++at)
      visit(at->entry);
  }

  // Calls visit(line index) for every line of `amount` dated within `window` days of `day`.
  template <typename Visit>
  void each(const Money& amount, std::int64_t day, std::int64_t window, Visit&& visit) const {
    each_entry(amount, day, window, [&](const Entry& e) { visit(e.line); });
  }

 private:
  // An amount as two words: the low 64 bits of its mantissa, and the rest of the mantissa (at
  // most 32 bits) with its scale and sign; equal amounts, and only they, have equal keys.
  using Key = std::pair<std::uint64_t, std::uint64_t>;
  static Key key_of(const Money& m) {
    return {static_cast<std::uint64_t>(m.mantissa),
            static_cast<std::uint64_t>(m.mantissa >> 64) << 16 |
                static_cast<std::uint64_t>(m.scale) << 1 | (m.negative ? 1u : 0u)};
  }
  struct Filed {
    Key key;
    Entry entry;
  };
  std::vector<Filed> filed_;
};

bool empty_or(std::string_view category, std::string_view other) {
  return category.empty() || category == other;
}

bool names_a_return(std::string_view description, std::string& low) {
  to_lower(description, low);
  const std::string_view text = low;
  for (std::string_view word : kReturnWords) {
    if (text.starts_with(word)) return true;
    for (std::size_t at = text.find(word); at != std::string_view::npos;
         at = text.find(word, at + 1)) {
      if (at > 0 && text[at - 1] == ' ') return true;
    }
  }
  return false;
}

bool deposit_side_kind(std::string_view kind) {
  return kind == "card_payment" || kind == "spend" || kind == "transfer";
}

// What decides whether a deposit-side line may be paired with a card's credit. A line's kind,
// category and amount change only when it is paired, so they are noted once, when the line is
// filed, and only `paired` is read again.
constexpr std::uint32_t kPayment = 1;     // a "card_payment"
constexpr std::uint32_t kEligible = 2;    // a payment, or a line without a category of its own
constexpr std::uint32_t kRefundSize = 4;  // a payment, or at least 25 (what a refund in disguise pays)

template <class Line>
std::uint32_t deposit_notes(const Line& t) {
  static const Decimal kRefundFloor = Decimal::from_int(25);
  const bool payment = t.kind == "card_payment";
  std::uint32_t notes = payment ? kPayment : 0;
  if (payment || empty_or(t.category, "Uncategorized")) notes |= kEligible;
  if (payment || !(t.amount.abs() < kRefundFloor)) notes |= kRefundSize;
  return notes;
}

// Whether a deposit-side line may still be paired with a card's credit; `refund` narrows the
// choice for a card refund that may be a payment in disguise.
template <class Line>
bool card_payment_candidate(const Line& t, std::uint32_t notes, bool refund) {
  if (t.paired || !(notes & kEligible)) return false;
  return !refund || (notes & kRefundSize);
}

Decimal spreading_tolerance(const Decimal& amount) {
  static const Decimal kTenth = *Decimal::parse("0.10");
  static const Decimal kFloor = *Decimal::parse("2.00");
  const auto tenth = amount.abs().checked_mul(kTenth);
  return tenth ? std::max(*tenth, kFloor) : kFloor;
}

template <class Line>
bool spreadable(const Line& t) {
  return t.kind == "spend" && t.category == "Uncategorized" && !t.by_rule;
}

// Amounts this small and short are added and compared exactly (no rounding at 96 bits or 28
// places), so "within the tolerance" is the same as "between amount - tolerance and amount +
// tolerance", and a group sorted by amount can be searched instead of scanned.
bool plain_money(const Decimal& d) {
  return d.scale() <= 8 && d.mantissa() < Decimal::u128(10'000'000'000'000'000);
}

// The members of one merchant key's group, sorted by amount, with the ones already labelled
// skipped over: each payment visits only the members within its tolerance that are still free.
template <class Line>
class SpreadGroup {
 public:
  SpreadGroup(const std::vector<Line>& lines, const std::vector<std::size_t>& members)
      : by_amount_(members) {
    std::stable_sort(by_amount_.begin(), by_amount_.end(), [&](std::size_t a, std::size_t b) {
      return lines[a].amount < lines[b].amount;
    });
    next_free_.resize(by_amount_.size() + 1);
    for (std::size_t i = 0; i < next_free_.size(); ++i) next_free_[i] = i;
  }

  // Calls label(line) for every free member with an amount in [low, high], which then stops
  // being free when label returns true.
  template <typename Label>
  void each_between(const std::vector<Line>& lines, const Decimal& low, const Decimal& high,
                    Label&& label) {
    auto at = std::lower_bound(by_amount_.begin(), by_amount_.end(), low,
                               [&](std::size_t i, const Decimal& v) { return lines[i].amount < v; });
    for (std::size_t k = free_from(static_cast<std::size_t>(at - by_amount_.begin()));
         k < by_amount_.size() && lines[by_amount_[k]].amount <= high; k = free_from(k + 1)) {
      if (label(by_amount_[k])) next_free_[k] = k + 1;
    }
  }

 private:
  std::size_t free_from(std::size_t k) {
    std::size_t root = k;
    while (next_free_[root] != root) root = next_free_[root];
    while (next_free_[k] != root) k = std::exchange(next_free_[k], root);
    return root;
  }

  std::vector<std::size_t> by_amount_;
  std::vector<std::size_t> next_free_;  // the first free position at or after each one
};

template <class Line>
void spread_payment_labels(std::vector<Line>& lines, const OnCard& on_card) {
  std::vector<std::size_t> payments;
  // Lines that may take a payment's label, by merchant key, each key's lines in line order.
  // A line's key is computed once here; a line that takes a label leaves its group for good.
  MerchantKeys keys;
  std::unordered_map<MerchantKeys::Id, std::vector<std::size_t>> by_key;
  // Plain amounts everywhere let every group be searched by amount; otherwise a group is
  // scanned for each payment, which gives the same lines more slowly.
  bool plain = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& t = lines[i];
    if (on_card[i]) continue;
    if (t.kind == "card_payment" && t.paired) payments.push_back(i);
    else if (spreadable(t)) by_key[keys.id(t.description)].push_back(i);
    else continue;
    plain = plain && plain_money(t.amount);
  }
  if (by_key.empty()) return;
  std::unordered_map<MerchantKeys::Id, SpreadGroup<Line>> sorted;
  for (std::size_t p : payments) {
    const MerchantKeys::Id key = keys.id(lines[p].description);
    if (keys.key(key).empty()) continue;
    const auto group = by_key.find(key);
    if (group == by_key.end()) continue;
    const Decimal amount = lines[p].amount;
    // A copy for a transaction; a view for a counted row, of a text no pass changes.
    const auto label = lines[p].label;
    const Decimal tolerance = spreading_tolerance(amount);
    auto take = [&](std::size_t i) {
      Line& t = lines[i];
      if (!spreadable(t)) return true;
      const auto diff = t.amount.checked_sub(amount);
      if (!diff || diff->abs() > tolerance) return false;
      t.kind = "card_payment";
      clear_text(t.category);
      t.label = label;
      return true;
    };
    if (plain) {
      auto it = sorted.find(group->first);
      if (it == sorted.end()) it = sorted.try_emplace(group->first, lines, group->second).first;
      it->second.each_between(lines, amount - tolerance, amount + tolerance, take);
    } else {
      std::erase_if(group->second, take);
    }
  }
}

}  // namespace

CardSeries card_series(const std::vector<Statement>& statements) {
  std::vector<const Statement*> cards;
  for (const Statement& s : statements)
    if (s.kind == Kind::card) cards.push_back(&s);
  std::stable_sort(cards.begin(), cards.end(), [](const Statement* a, const Statement* b) {
    if (a->period_end.has_value() != b->period_end.has_value()) return a->period_end.has_value();
    if (a->period_end && to_days(*a->period_end) != to_days(*b->period_end))
      return to_days(*a->period_end) < to_days(*b->period_end);
    return a->number < b->number;
  });

  std::vector<const Statement*> last_of_series;
  CardSeries series;
  for (const Statement* s : cards) {
    std::size_t joined = kNone;
    if (s->period_start && s->opening) {
      for (std::size_t n = 0; n < last_of_series.size(); ++n) {
        const Statement* last = last_of_series[n];
        if (!last->period_end || !last->closing || *last->closing != *s->opening) continue;
        const std::int64_t gap = days_between(*last->period_end, *s->period_start);
        if (gap >= -3 && gap <= 7) {
          joined = n;
          break;
        }
      }
    }
    if (joined == kNone) {
      joined = last_of_series.size();
      last_of_series.push_back(s);
    } else {
      last_of_series[joined] = s;
    }
    series[s->number] = static_cast<std::int64_t>(joined);
  }
  return series;
}

std::string card_label(std::int64_t series) {
  // Bijective base 26 (A … Z, AA … AZ, BA …): letters only, so the label is always valid text.
  std::string letters;
  std::uint64_t n = series < 0 ? 0 : static_cast<std::uint64_t>(series);
  do {
    letters.insert(letters.begin(), static_cast<char>('A' + n % 26));
    n = n / 26;
  } while (n-- > 0);
  return "Card " + letters;
}

namespace {

template <class Line>
void transfers(std::vector<Line>& lines, const OnCard& on_card) {
  std::vector<std::size_t> outgoing;
  std::vector<char> taken(lines.size(), 0);
  CandidateIndex incoming;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& t = lines[i];
    if (on_card[i]) continue;
    if (t.amount.is_negative() && (t.kind == "transfer" || t.kind == "spend") &&
        empty_or(t.category, "Uncategorized"))
      outgoing.push_back(i);
    else if (t.amount.is_positive() && (t.kind == "transfer" || t.kind == "income") &&
             empty_or(t.category, "Other"))
      incoming.add(i, t);
  }
  incoming.seal();
  for (std::size_t o : outgoing) {
    const Line& out = lines[o];
    std::size_t best = kNone;
    incoming.each(opposite(money_of(out.amount)), day_of(out), kTransferWindow,
                  [&](std::size_t i) {
                    if (i < best && !taken[i] && lines[i].statement_number != out.statement_number)
                      best = i;
                  });
    if (best == kNone) continue;
    taken[best] = 1;
    for (std::size_t i : {o, best}) {
      lines[i].kind = "transfer";
      clear_text(lines[i].category);
    }
  }
}

template <class Line>
void card_payments(std::vector<Line>& lines, const OnCard& on_card,
                   const std::vector<Statement>& statements, MadeLabels made) {
  std::vector<std::size_t> card_side, card_refunds;
  CandidateIndex deposit_side;
  std::string low;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& t = lines[i];
    const bool card = on_card[i];
    if (t.kind == "card_payment_received") card_side.push_back(i);
    else if (card && t.kind == "refund" && !names_a_return(t.description, low))
      card_refunds.push_back(i);
    else if (!card && deposit_side_kind(t.kind)) deposit_side.add(i, t, deposit_notes(t));
  }
  card_side.insert(card_side.end(), card_refunds.begin(), card_refunds.end());
  deposit_side.seal();
  const CardSeries series = card_series(statements);

  for (std::size_t c : card_side) {
    Line& credit = lines[c];
    const bool refund = credit.kind == "refund";
    // The partner: a "card_payment" before any other kind, then the nearest day, then the
    // first in line order.
    std::size_t best = kNone;
    bool best_payment = false;
    std::int64_t best_distance = 0;
    const std::int64_t credit_day = day_of(credit);
    deposit_side.each_entry(opposite(money_of(credit.amount)), credit_day, kCardPaymentWindow,
                      [&](const CandidateIndex::Entry& e) {
                        const std::size_t i = e.line;
                        if (!card_payment_candidate(lines[i], e.notes, refund)) return;
                        const bool payment = e.notes & kPayment;
                        const std::int64_t dist =
                            e.day < credit_day ? credit_day - e.day : e.day - credit_day;
                        if (best == kNone || (payment && !best_payment) ||
                            (payment == best_payment &&
                             (dist < best_distance || (dist == best_distance && i < best)))) {
                          best = i;
                          best_payment = payment;
                          best_distance = dist;
                        }
                      });
    if (best == kNone) continue;
    if (refund) {
      credit.kind = "card_payment_received";
      clear_text(credit.category);
      clear_text(credit.label);
    }
    Line& partner = lines[best];
    if (partner.kind != "card_payment" || partner.label.empty() || partner.label == "Card") {
      const auto it = series.find(credit.statement_number);
      partner.label = made(card_label(it == series.end() ? 0 : it->second), &partner);
    }
    partner.kind = "card_payment";
    clear_text(partner.category);
    partner.paired = true;
    credit.paired = true;
  }

  spread_payment_labels(lines, on_card);
}

template <class Line>
void debt_transfers(std::vector<Line>& lines, const OnCard& on_card) {
  std::vector<std::size_t> debts;
  CandidateIndex incomes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& t = lines[i];
    if (t.kind == "debt_transfer") debts.push_back(i);
    else if (!on_card[i] && t.kind == "income" && t.category == "Other") incomes.add(i, t);
  }
  incomes.seal();
  for (std::size_t d : debts) {
    const Line& debt = lines[d];
    std::size_t best = kNone;
    // A line leaves the candidates only by becoming a transfer.
    incomes.each(opposite(money_of(debt.amount)), day_of(debt), kTransferWindow,
                 [&](std::size_t i) {
                   if (i < best && lines[i].kind == "income") best = i;
                 });
    if (best == kNone) continue;
    lines[best].kind = "transfer";
    clear_text(lines[best].category);
  }
}

template <class Line>
void all_passes(const std::vector<Statement>& statements, std::vector<Line>& lines,
                MadeLabels made) {
  const OnCard card = on_card(lines, statement_kinds(statements));
  transfers(lines, card);
  card_payments(lines, card, statements, made);
  debt_transfers(lines, card);
}

}  // namespace

void pair_transfers(std::vector<Transaction>& lines, const StatementKinds& kinds) {
  transfers(lines, on_card(lines, kinds));
}

void pair_card_payments(std::vector<Transaction>& lines, const StatementKinds& kinds,
                        const std::vector<Statement>& statements) {
  card_payments(lines, on_card(lines, kinds), statements, MadeLabels{});
}

void pair_debt_transfers(std::vector<Transaction>& lines, const StatementKinds& kinds) {
  debt_transfers(lines, on_card(lines, kinds));
}

void pair_lines(const std::vector<Statement>& statements, std::vector<Transaction>& lines) {
  all_passes(statements, lines, MadeLabels{});
}

void pair_lines(const std::vector<Statement>& statements, std::vector<model::CountedRow>& rows,
                KeptTexts& texts) {
  all_passes(statements, rows, MadeLabels{&texts});
}

}  // namespace vault_core::analyse
