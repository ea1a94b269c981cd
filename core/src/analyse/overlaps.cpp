#include "analyse/overlaps.h"

#include <array>
#include <optional>
#include <unordered_set>

#include "base/strings.h"
#include "base/text.h"

namespace vault_core::analyse {
namespace {

struct LineKey {
  std::int64_t day;
  Decimal amount;
  std::string text;
  bool operator==(const LineKey&) const = default;
};

struct LineKeyHash {
  std::size_t operator()(const LineKey& k) const noexcept {
    std::size_t h = std::hash<std::int64_t>()(k.day);
    h = h * 1000003u ^ std::hash<Decimal>()(k.amount);
    return h * 1000003u ^ std::hash<std::string>()(k.text);
  }
};

using KeySet = std::unordered_set<LineKey, LineKeyHash>;

LineKey key_of(const model::Transaction& t) {
  return {to_days(t.date), t.amount, letters_key(t.description, 8)};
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

std::vector<std::string> drop_overlaps(std::vector<model::Statement>& statements) {
  std::array<std::optional<KeySet>, 2> pdf_keys;
  for (const auto& s : statements) {
    if (s.format != "pdf") continue;
    auto& set = pdf_keys[kind_slot(s.kind)];
    for (const auto& t : s.transactions) {
      if (!set) set.emplace();
      set->insert(key_of(t));
    }
  }
  std::vector<std::string> notes;
  if (!pdf_keys[0] && !pdf_keys[1]) return notes;

  for (auto& s : statements) {
    if (s.format == "pdf") continue;
    const auto& set = pdf_keys[kind_slot(s.kind)];
    if (!set) continue;
    auto& lines = s.transactions;
    std::size_t before = lines.size();
    std::erase_if(lines, [&](const model::Transaction& t) { return set->contains(key_of(t)); });
    if (std::size_t removed = before - lines.size()) {
      notes.push_back(fill("statement {0}: {1} of its rows are also on a PDF statement and count once",
                           {s.number, removed}));
    }
  }
  return notes;
}

}  // namespace vault_core::analyse
