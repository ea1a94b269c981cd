/*
 * Builds one byte automaton from a rule list's texts and uses it to find the first matching rule
 * for a line. The constructor gives each rule a role, puts the literals and needed words in a
 * trie, then flattens that trie into a transition table with suffix results folded in. Both public
 * lookups go through first, which scans the lower-cased line once, collecting the earliest literal
 * and a bit mask of word-needing rules. It then tries the candidates ahead of that literal in list
 * order.
 */
#include "rules/rule_index.h"

#include <algorithm>
#include <bit>
#include <map>
#include <string_view>

namespace vault_core::rules {
namespace {

constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
constexpr std::string_view kLongS = "\xC5\xBF";

}  // namespace

RuleIndex::RuleIndex(const std::vector<Rule>& rules) : rules_(&rules) {
  // Every text to find, with the rules it stands for.
  std::map<std::string, std::vector<std::uint32_t>> texts;
  std::uint32_t need_rules = 0;
  need_bit_.assign(rules.size(), kNone);
  roles_.reserve(rules.size());
  for (std::uint32_t i = 0; i < rules.size(); ++i) {
    const Rule& rule = rules[i];
    if (rule.check_amount) {
      roles_.push_back(Role::check);
      always_.push_back(i);
    } else if (rule.ascii_literal && !rule.ascii_literal->empty()) {
      roles_.push_back(Role::literal);
      texts[*rule.ascii_literal].push_back(i);
    } else if (!rule.ascii_needs_one_of.empty() &&
               std::none_of(rule.ascii_needs_one_of.begin(), rule.ascii_needs_one_of.end(),
                            [](const std::string& w) { return w.empty(); })) {
      roles_.push_back(Role::needs_words);
      need_bit_[i] = need_rules++;
      need_rule_.push_back(i);
      for (const std::string& word : rule.ascii_needs_one_of) texts[word].push_back(i);
    } else {
      // An empty literal or needed word also lands here: it would end at the root, and the scan
      // looks only at states reached after reading a byte, so an empty line would miss it.
      roles_.push_back(Role::pattern);
      always_.push_back(i);
    }
  }
  // Rounds up: 64 rules take one word, 65 take two, and none take zero, which turns the mask loops
  // into no-ops.
  mask_words_ = (need_rules + 63) / 64;

  for (const auto& [text, _] : texts)
    for (char c : text) {
      // Class 0 stays reserved for bytes in no text. Texts "ab" and "b" give a=1, b=2 and
      // classes_=3; rows are sized by classes_, so this must finish before any node is made.
      auto& cls = class_of_[static_cast<unsigned char>(c)];
      if (cls == 0) cls = static_cast<std::uint8_t>(classes_++);
    }

  // The trie, with the rules each state's text stands for.
  struct Node {
    std::vector<std::uint32_t> child;  // by class; kNone when absent
    std::uint32_t first_literal = kNone;
    std::vector<std::uint64_t> needs;
  };
  std::vector<Node> nodes(1);
  auto new_node = [&] {
    nodes.push_back({std::vector<std::uint32_t>(classes_, kNone), kNone,
                     std::vector<std::uint64_t>(mask_words_, 0)});
    return static_cast<std::uint32_t>(nodes.size() - 1);
  };
  nodes[0].child.assign(classes_, kNone);
  nodes[0].needs.assign(mask_words_, 0);
  for (const auto& [text, owners] : texts) {
    std::uint32_t at = 0;
    for (char c : text) {
      const std::uint8_t cls = class_of_[static_cast<unsigned char>(c)];
      if (nodes[at].child[cls] == kNone) {
        // new_node may reallocate nodes, so no reference into it may be held across this call.
        const std::uint32_t made = new_node();
        nodes[at].child[cls] = made;
      }
      at = nodes[at].child[cls];
    }
    for (std::uint32_t i : owners) {
      if (roles_[i] == Role::literal) {
        nodes[at].first_literal = std::min(nodes[at].first_literal, i);
      } else {
        nodes[at].needs[need_bit_[i] / 64] |= std::uint64_t(1) << (need_bit_[i] % 64);
      }
    }
  }

  // Breadth first: each state takes over what its longest proper suffix state reports, and
  // its missing transitions become that suffix state's.
  const std::size_t states = nodes.size();
  next_.assign(states * classes_, 0);
  first_literal_.assign(states, kNone);
  needs_.assign(states * mask_words_, 0);
  reports_.assign(states, 0);
  std::vector<std::uint32_t> suffix(states, 0);
  std::vector<std::uint32_t> queue;
  queue.reserve(states);
  // The root's children are set up apart from the main loop and keep suffix 0; the general step
  // would make each its own suffix.
  for (std::size_t c = 0; c < classes_; ++c) {
    const std::uint32_t child = nodes[0].child[c];
    next_[c] = child == kNone ? 0 : child;
    if (child != kNone) queue.push_back(child);
  }
  // Reads the suffix state's finished results, so shorter states must come first. With rule 0
  // "card" and rule 1 "postcard", the state for "postcard" reports 0.
  auto finish = [&](std::uint32_t s) {
    const std::uint32_t f = suffix[s];
    first_literal_[s] = std::min(nodes[s].first_literal, s == 0 ? kNone : first_literal_[f]);
    bool any = first_literal_[s] != kNone;
    for (std::size_t w = 0; w < mask_words_; ++w) {
      needs_[s * mask_words_ + w] = nodes[s].needs[w] | (s == 0 ? 0 : needs_[f * mask_words_ + w]);
      any = any || needs_[s * mask_words_ + w] != 0;
    }
    reports_[s] = any;
  };
  finish(0);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t s = queue[head];
    finish(s);
    for (std::size_t c = 0; c < classes_; ++c) {
      const std::uint32_t child = nodes[s].child[c];
      // The suffix state is shorter than s, so its row is already complete.
      const std::uint32_t via_suffix = next_[suffix[s] * classes_ + c];
      if (child == kNone) {
        next_[s * classes_ + c] = via_suffix;
      } else {
        next_[s * classes_ + c] = child;
        suffix[child] = via_suffix;
        queue.push_back(child);
      }
    }
  }
}

const Rule* RuleIndex::first_match(const SearchText& text, const Decimal& amount,
                                   bool is_check) const {
  return first(text, &amount, is_check);
}

const Rule* RuleIndex::first_finding(const SearchText& text) const {
  // The null amount makes first skip cheque rules.
  return first(text, nullptr, false);
}

const Rule* RuleIndex::first(const SearchText& text, const Decimal* amount,
                             bool is_check) const {
  const std::vector<Rule>& rules = *rules_;
  auto tried = [&](const Rule& rule) {
    if (amount) return rule.matches(text, *amount, is_check);
    return !rule.check_amount && rule.pattern && rule.finds(text);
  };

  std::string own_lower;
  std::string_view lower;
  if (text.ascii_lower()) {
    lower = *text.ascii_lower();
  } else {
    const std::string_view original = text.text();
    if (original.find(kKelvinSign) != original.npos || original.find(kLongS) != original.npos) {
      for (const Rule& rule : rules)
        if (tried(rule)) return &rule;
      return nullptr;
    }
    own_lower.assign(original);
    for (char& c : own_lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    lower = own_lower;
  }

  // Eight words cover 512 word-needing rules without a heap allocation.
  constexpr std::size_t kInline = 8;
  std::uint64_t inline_mask[kInline] = {};
  std::vector<std::uint64_t> wide_mask;
  std::uint64_t* mask = inline_mask;
  if (mask_words_ > kInline) {
    wide_mask.assign(mask_words_, 0);
    mask = wide_mask.data();
  }
  std::uint32_t limit = kNone;
  std::uint32_t state = 0;
  for (char c : lower) {
    state = next_[state * classes_ + class_of_[static_cast<unsigned char>(c)]];
    if (!reports_[state]) continue;
    // The scan goes on after a hit, because later bytes may reveal a literal or word of an earlier
    // rule.
    limit = std::min(limit, first_literal_[state]);
    for (std::size_t w = 0; w < mask_words_; ++w) mask[w] |= needs_[state * mask_words_ + w];
  }

  // The candidates before the first plain-text rule found, in list order: the rules tried
  // whatever the text holds, merged with the word-needing rules whose words occur (their bits
  // follow list order).
  const std::size_t end = std::min<std::size_t>(limit, rules.size());
  std::size_t next_always = 0;
  std::size_t word = 0;
  std::uint64_t bits = mask_words_ ? mask[0] : 0;
  while (true) {
    while (bits == 0 && ++word < mask_words_) bits = mask[word];
    // The lowest set bit is the earliest rule left: word 1 with bits 0b1000 gives need_rule_[67].
    const std::size_t by_words =
        bits == 0 ? end
                  : need_rule_[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))];
    const std::size_t by_role = next_always < always_.size() ? always_[next_always] : end;
    const std::size_t i = std::min({by_words, by_role, end});
    if (i == end) break;
    // Clears the bit just used, 0b1100 to 0b1000. A rule has one role, so the two sources never
    // offer the same rule.
    if (i == by_words) bits &= bits - 1;
    else ++next_always;
    // An occurring word only makes a match possible, so the rule itself still decides.
    if (tried(rules[i])) return &rules[i];
  }
  return limit == kNone ? nullptr : &rules[limit];
}

// The result points into rules, so it is valid only while that vector stays alive and unchanged.
const Rule* first_match_walk(const std::vector<Rule>& rules, const SearchText& text,
                             const Decimal& amount, bool is_check) {
  for (const Rule& rule : rules)
    if (rule.matches(text, amount, is_check)) return &rule;
  return nullptr;
}

}  // namespace vault_core::rules
