#include "analyse/overlaps.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "base/strings.h"
#include "base/text.h"

namespace vault_core::analyse {
namespace {

// A row's key, its parts ready to compare as plain numbers: the amount reduced to its fewest
// places (so that 1.5 and 1.50 meet), and the letters key of at most eight letters packed
// five bits a letter (a = 1 .. z = 26), so that keys of different lengths differ. The letters
// come last in the order, so that the keys of one day and amount stand together: a row whose
// day and amount no PDF line has needs no letters worked out.
struct LineKey {
  std::int64_t day;
  Decimal::u128 mantissa;
  int scale;
  bool negative;
  std::uint64_t letters;
  bool operator==(const LineKey&) const = default;
};

bool operator<(const LineKey& a, const LineKey& b) {
  return std::tie(a.day, a.mantissa, a.scale, a.negative, a.letters) <
         std::tie(b.day, b.mantissa, b.scale, b.negative, b.letters);
}

bool same_day_and_amount(const LineKey& a, const LineKey& b) {
  return a.day == b.day && a.mantissa == b.mantissa && a.scale == b.scale &&
         a.negative == b.negative;
}

// The keys of one kind's PDF lines, sorted and each once: a lookup is a binary search, and the
// keys take one block of memory instead of a node each.
using KeySet = std::vector<LineKey>;

constexpr std::size_t kKeyLetters = 8;

std::uint64_t packed(std::string_view letters) {
  std::uint64_t out = 0;
  for (char c : letters) out = out << 5 | static_cast<std::uint64_t>(c - 'a' + 1);
  return out;
}

// The description's letters key, packed. Plain ASCII, as nearly every bank's text is, is read
// in place; any other text takes the full lower-casing, whose letters a-z may come from other
// characters.
std::uint64_t packed_letters(std::string_view description) {
  for (char c : description)
    if (static_cast<unsigned char>(c) >= 0x80) return packed(letters_key(description, kKeyLetters));
  std::uint64_t out = 0;
  std::size_t n = 0;
  for (char c : description) {
    if (n == kKeyLetters) break;
    const char low = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    if (low < 'a' || low > 'z') continue;
    out = out << 5 | static_cast<std::uint64_t>(low - 'a' + 1);
    ++n;
  }
  return out;
}

// The key without its letters (zero, below every letters key).
template <class Row>
LineKey day_and_amount(const Row& t) {
  const Decimal amount = t.amount.normalized();
  return {to_days(t.date), amount.mantissa(), amount.scale(), amount.is_negative(), 0};
}

template <class Row>
LineKey key_of(const Row& t) {
  LineKey key = day_and_amount(t);
  key.letters = packed_letters(t.description);
  return key;
}

// Whether the sorted `set` holds the row's key.
template <class Row>
bool carried(const KeySet& set, const Row& t) {
  LineKey key = day_and_amount(t);
  const auto first = std::lower_bound(set.begin(), set.end(), key);
  if (first == set.end() || !same_day_and_amount(*first, key)) return false;
  key.letters = packed_letters(t.description);
  const auto found = std::lower_bound(first, set.end(), key);
  return found != set.end() && *found == key;
}

std::size_t kind_slot(model::Kind k) { return k == model::Kind::card ? 1 : 0; }

}  // namespace

std::string letters_key(std::string_view description, std::size_t limit) {
  std::string out;
  for (char c : to_lower(description)) {
    if (out.size() == limit) break;
    if (c >= 'a' && c <= 'z') out += c;
  }
  return out;
}

namespace {

// `rows(i)` is statement i's rows, transactions or counted rows.
template <class Rows>
std::vector<std::vector<bool>> overlaps_of(const std::vector<model::Statement>& statements,
                                           Rows&& rows) {
  std::array<KeySet, 2> pdf_keys;
  std::array<std::size_t, 2> pdf_lines{};
  for (std::size_t i = 0; i < statements.size(); ++i)
    if (statements[i].format == "pdf") pdf_lines[kind_slot(statements[i].kind)] += rows(i).size();
  for (std::size_t k = 0; k < 2; ++k) pdf_keys[k].reserve(pdf_lines[k]);
  for (std::size_t i = 0; i < statements.size(); ++i) {
    if (statements[i].format != "pdf") continue;
    auto& set = pdf_keys[kind_slot(statements[i].kind)];
    for (const auto& t : rows(i)) set.push_back(key_of(t));
  }
  for (KeySet& set : pdf_keys) {
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
  }
  std::vector<std::vector<bool>> out(statements.size());
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const model::Statement& s = statements[i];
    const auto& lines = rows(i);
    out[i].resize(lines.size(), false);
    if (s.format == "pdf") continue;
    const KeySet& set = pdf_keys[kind_slot(s.kind)];
    if (set.empty()) continue;
    for (std::size_t j = 0; j < lines.size(); ++j) out[i][j] = carried(set, lines[j]);
  }
  return out;
}

}  // namespace

std::vector<std::vector<bool>> pdf_overlaps(const std::vector<model::Statement>& statements) {
  return overlaps_of(statements, [&](std::size_t i) -> const std::vector<model::Transaction>& {
    return statements[i].transactions;
  });
}

std::vector<std::vector<bool>> pdf_overlaps(
    const std::vector<model::Statement>& statements,
    const std::vector<std::span<const model::CountedRow>>& rows) {
  return overlaps_of(statements, [&](std::size_t i) { return rows[i]; });
}

std::vector<std::string> drop_overlaps(std::vector<model::Statement>& statements) {
  const std::vector<std::vector<bool>> carried = pdf_overlaps(statements);
  std::vector<std::string> notes;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    model::Statement& s = statements[i];
    auto& lines = s.transactions;
    const std::size_t before = lines.size();
    std::size_t kept = 0;
    for (std::size_t j = 0; j < before; ++j) {
      if (carried[i][j]) continue;
      if (kept != j) lines[kept] = std::move(lines[j]);
      ++kept;
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(kept), lines.end());
    if (std::size_t removed = before - lines.size()) {
      notes.push_back(fill("statement {0}: {1} of its rows are also on a PDF statement and count once",
                           {s.number, removed}));
    }
  }
  return notes;
}

}  // namespace vault_core::analyse
