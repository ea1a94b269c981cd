#include "rules/rule.h"

#include <algorithm>

#include "base/text.h"

namespace vault_core::rules {
namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool holds_whole_word(std::string_view lower, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    for (std::size_t at = lower.find(word); at != std::string_view::npos;
         at = lower.find(word, at + 1)) {
      const std::size_t end = at + word.size();
      if ((at == 0 || !is_word_byte(lower[at - 1])) &&
          (end == lower.size() || !is_word_byte(lower[end])))
        return true;
    }
  }
  return false;
}

// Texts up to this long cannot make a whole-word pattern reach its step limit, so a word found
// by comparing bytes is the engine's answer too; a longer text asks the engine.
constexpr std::size_t kSureWordText = 512;

}  // namespace

SearchText::SearchText(std::string_view text) : text_(text) {
  if (is_ascii(text)) {
    own_lower_ = to_lower(text);
    ascii_lower_ = own_lower_;
  }
}

SearchText::SearchText(std::string_view text, std::string_view lower) : text_(text) {
  if (is_ascii(text)) ascii_lower_ = lower;
}

bool Rule::finds(const SearchText& text) const {
  if (!pattern) return false;
  // Caseless matching pairs an ASCII letter with a non-ASCII one only for k (KELVIN SIGN) and
  // s (LONG S); with both sides ASCII, comparing lower-cased bytes gives the engine's answer.
  if (ascii_literal && text.ascii_lower())
    return text.ascii_lower()->find(*ascii_literal) != std::string_view::npos;
  if (needs_non_ascii && text.ascii_lower()) return false;
  if (!ascii_whole_words.empty() && text.ascii_lower()) {
    // Not finding a word is always the engine's answer: one that gives up finds nothing too.
    if (!holds_whole_word(*text.ascii_lower(), ascii_whole_words)) return false;
    if (text.text().size() <= kSureWordText) return true;
  }
  if (!ascii_needs_one_of.empty() && text.ascii_lower()) {
    const std::string_view lower = *text.ascii_lower();
    if (std::none_of(ascii_needs_one_of.begin(), ascii_needs_one_of.end(),
                     [&](const std::string& part) { return lower.find(part) != lower.npos; }))
      return false;
  }
  if (!step_limit) return search(*pattern, text.text());
  auto found = pattern->try_find(text.text(), 0, step_limit);
  return found.has_value() && found->has_value();
}

bool Rule::finds(std::string_view text) const { return finds(SearchText(text)); }

bool Rule::matches(const SearchText& text, const Decimal& amount, bool is_check) const {
  if (check_amount) return is_check && amount.abs() == *check_amount;
  return finds(text);
}

bool Rule::matches(std::string_view text, const Decimal& amount, bool is_check) const {
  if (check_amount) return is_check && amount.abs() == *check_amount;
  return finds(SearchText(text));
}

}  // namespace vault_core::rules
