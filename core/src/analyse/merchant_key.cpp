#include "analyse/merchant_key.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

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

namespace {

// The key of `description` into `key`, with `lowered` as room for a lower-cased copy when the
// text is not plain ASCII; both keep their room from call to call.
void merchant_key_into(std::string_view description, std::string& key, std::string& lowered) {
  // Lower-casing must be the full Unicode mapping: a few characters outside ASCII lower-case to
  // ASCII letters (the Kelvin sign to "k", a dotted capital I to "i" and a combining dot), and
  // those letters belong to the key. Every byte that is not a to z afterwards, including each
  // byte of a multi-byte character, only separates words. Plain ASCII is lower-cased as it is
  // read.
  std::string_view text = description;
  if (!is_ascii(description)) {
    to_lower(description, lowered);
    text = lowered;
  }
  const auto letter = [&](std::size_t at) {
    const char c = text[at];
    return is_letter(c) || (c >= 'A' && c <= 'Z');
  };
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  key.clear();
  key.reserve(std::min(text.size(), kMerchantKeyMax + 8));
  std::size_t pos = 0;
  char word[3];
  while (pos < text.size() && key.size() < kMerchantKeyMax) {
    while (pos < text.size() && !letter(pos)) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && letter(pos)) ++pos;
    const std::size_t length = pos - start;
    if (length < 2) continue;
    if (length == 3) {
      for (std::size_t i = 0; i < 3; ++i) word[i] = lower(text[start + i]);
      if (std::find(kMonths.begin(), kMonths.end(), std::string_view(word, 3)) != kMonths.end())
        continue;
    }
    if (!key.empty()) key.push_back(' ');
    const std::size_t from = key.size();
    key.append(text.substr(start, length));
    for (std::size_t i = from; i < key.size(); ++i) key[i] = lower(key[i]);
  }
  if (key.size() > kMerchantKeyMax) key.resize(kMerchantKeyMax);
}

}  // namespace

std::string merchant_key(std::string_view description) {
  std::string key, lowered;
  merchant_key_into(description, key, lowered);
  return key;
}

void MerchantKeys::grow() {
  std::vector<Slot> old =
      std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(64, slots_.size() * 2)));
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.id == kEmpty) continue;
    std::size_t at = s.hash & mask;
    while (slots_[at].id != kEmpty) at = (at + 1) & mask;
    slots_[at] = s;
  }
}

std::size_t MerchantKeys::slot_of(std::string_view key, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  // The slot is picked by the part of the hash a slot keeps, so that growing finds it again.
  const auto part = static_cast<std::uint32_t>(hash);
  std::size_t at = part & mask;
  for (; slots_[at].id != kEmpty; at = (at + 1) & mask)
    if (slots_[at].hash == part && this->key(slots_[at].id) == key) return at;
  return at;
}

MerchantKeys::Id MerchantKeys::id(std::string_view description) {
  merchant_key_into(description, key_, lowered_);
  if ((size() + 1) * 2 > slots_.size()) grow();
  const std::size_t hash = std::hash<std::string_view>{}(key_);
  Slot& slot = slots_[slot_of(key_, hash)];
  if (slot.id != kEmpty) return slot.id;
  slot = Slot{static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(size())};
  text_.append(key_);
  start_.push_back(static_cast<std::uint32_t>(text_.size()));
  return slot.id;
}

std::optional<MerchantKeys::Id> MerchantKeys::find(std::string_view key) const {
  if (slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[slot_of(key, std::hash<std::string_view>{}(key))];
  if (slot.id == kEmpty) return std::nullopt;
  return slot.id;
}

}  // namespace vault_core::analyse
