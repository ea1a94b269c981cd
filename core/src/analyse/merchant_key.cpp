#include "analyse/merchant_key.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace vault_core::analyse {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_letter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

std::string merchant_key(std::string_view description) {
  // Lower-casing must be the full Unicode mapping: a few characters outside ASCII lower-case to
  // ASCII letters (the Kelvin sign to "k", a dotted capital I to "i" and a combining dot), and
  // those letters belong to the key. Every byte that is not a to z afterwards, including each
  // byte of a multi-byte character, only separates words.
  std::string lowered;
  if (is_ascii(description)) {
    lowered.assign(description);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  } else {
    lowered = to_lower(description);
  }

  std::string key;
  const std::string_view text = lowered;
  std::size_t pos = 0;
  while (pos < text.size() && key.size() < kMerchantKeyMax) {
    while (pos < text.size() && !is_letter(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && is_letter(text[pos])) ++pos;
    const std::string_view word = text.substr(start, pos - start);
    if (word.size() < 2) continue;
    if (std::find(kMonths.begin(), kMonths.end(), word) != kMonths.end()) continue;
    if (!key.empty()) key.push_back(' ');
    key.append(word);
  }
  if (key.size() > kMerchantKeyMax) key.resize(kMerchantKeyMax);
  return key;
}

MerchantKeys::Id MerchantKeys::id(std::string_view description) {
  const auto known = by_description_.find(description);
  if (known != by_description_.end()) return known->second;
  std::string key = merchant_key(description);
  auto found = by_key_.find(key);
  if (found == by_key_.end()) {
    const std::string& kept = keys_.emplace_back(std::move(key));
    found = by_key_.emplace(kept, keys_.size() - 1).first;
  }
  by_description_.emplace(description, found->second);
  return found->second;
}

}  // namespace vault_core::analyse
