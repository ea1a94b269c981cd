#include "analyse/merchant_key.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "base/text.h"

namespace vault_core::analyse {

namespace {

// Each ASCII letter lower-cased, and 0 for every other byte: whatever is not a letter only
// separates words.
constexpr std::array<char, 256> kLetters = [] {
  std::array<char, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = static_cast<char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = static_cast<char>(c - 'A' + 'a');
  return table;
}();

char letter(char c) { return kLetters[static_cast<unsigned char>(c)]; }

// The three lower-cased letters of a month abbreviation, "jan" to "dec", packed as three bytes.
constexpr std::uint32_t pack(char a, char b, char c) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<unsigned char>(c);
}
constexpr std::array<std::uint32_t, 12> kMonths = {
    pack('j', 'a', 'n'), pack('f', 'e', 'b'), pack('m', 'a', 'r'), pack('a', 'p', 'r'),
    pack('m', 'a', 'y'), pack('j', 'u', 'n'), pack('j', 'u', 'l'), pack('a', 'u', 'g'),
    pack('s', 'e', 'p'), pack('o', 'c', 't'), pack('n', 'o', 'v'), pack('d', 'e', 'c')};

bool is_month(const char* word) {
  const std::uint32_t packed = pack(letter(word[0]), letter(word[1]), letter(word[2]));
  return std::find(kMonths.begin(), kMonths.end(), packed) != kMonths.end();
}

bool is_ascii(std::string_view text) {
  unsigned char high = 0;
  for (const char c : text) high |= static_cast<unsigned char>(c);
  return high < 0x80;
}

// Room for a key as it is made: the key's most, and as much again that a copy of a whole
// word's most may spill into.
constexpr std::size_t kKeyRoom = 2 * kMerchantKeyMax;
using KeyRoom = char[kKeyRoom];

bool skipped(const char* word, std::size_t length) {
  return length < 2 || (length == 3 && is_month(word));
}

// Texts up to this long have their letters marked in one 64-bit word, the last bit always
// clear, so that every word ends inside it.
constexpr std::size_t kShortText = 63;

constexpr std::uint64_t kEachByte = 0x0101010101010101;

// One bit for each of eight plain ASCII bytes (the first byte in the lowest bits), the lowest
// for the first: set where the byte is a letter. A byte lower-cased by setting 0x20 is a letter
// from 'a' to 'z'; adding to each byte carries into its high bit exactly when it reaches a
// bound, and never into the next byte as ASCII bytes stay below 0x80.
std::uint64_t letter_bits(std::uint64_t bytes) {
  const std::uint64_t lower = bytes | 0x20 * kEachByte;
  const std::uint64_t from_a = lower + (0x80 - 'a') * kEachByte;
  const std::uint64_t past_z = lower + (0x80 - 'z' - 1) * kEachByte;
  const std::uint64_t high = from_a & ~past_z & 0x80 * kEachByte;
  // The eight high bits gathered into the top byte, then moved down.
  return ((high >> 7) * 0x0102040810204080) >> 56;
}

// The key of a short text, or nothing when it is not plain ASCII. Words start and end at
// places no branch predicts, so a byte-by-byte walk pays a missed guess at most of them:
// here the letters are marked eight bytes at a time, then the words are taken whole from a
// lower-cased copy, each by a copy of fixed size.
std::optional<std::size_t> short_key(std::string_view text, KeyRoom& key) {
  // The text, then zeros for the bytes a word's copy reads past its end. Setting 0x20 in every
  // byte lower-cases the letters, the only bytes kept.
  char copy[kShortText + 1 + kMerchantKeyMax] = {};
  // Copied in pieces of eight, the last one overlapping the one before, so that each copy is
  // of a fixed size.
  if (text.size() >= 8) {
    for (std::size_t at = 0; at + 8 <= text.size(); at += 8) std::memcpy(copy + at, text.data() + at, 8);
    std::memcpy(copy + text.size() - 8, text.data() + text.size() - 8, 8);
  } else {
    for (std::size_t i = 0; i < text.size(); ++i) copy[i] = text[i];
  }
  std::uint64_t letters = 0;
  std::uint64_t seen = 0;
  for (std::size_t at = 0; at < text.size(); at += 8) {
    std::uint64_t stored;
    std::memcpy(&stored, copy + at, 8);
    seen |= stored;
    const std::uint64_t bytes =
        std::endian::native == std::endian::little ? stored : std::byteswap(stored);
    letters |= letter_bits(bytes) << at;
    stored |= 0x20 * kEachByte;
    std::memcpy(copy + at, &stored, 8);
  }
  if ((seen & 0x80 * kEachByte) != 0) return std::nullopt;
  std::size_t size = 0;
  while (letters != 0 && size < kMerchantKeyMax) {
    const auto start = static_cast<std::size_t>(std::countr_zero(letters));
    const auto length = static_cast<std::size_t>(std::countr_one(letters >> start));
    letters &= ~((std::uint64_t{1} << (start + length)) - 1);
    if (skipped(copy + start, length)) continue;
    if (size > 0) key[size++] = ' ';
    // What follows the word is copied too and overwritten by the next word, or left past the
    // key's end.
    std::memcpy(key + size, copy + start, kMerchantKeyMax);
    size = std::min(size + length, kMerchantKeyMax);
  }
  return size;
}

// The key of `description` written to `key`, its length answered; `lowered` is room for a
// lower-cased copy when the text is not plain ASCII, kept from call to call.
std::size_t merchant_key_into(std::string_view description, KeyRoom& key, std::string& lowered) {
  // Lower-casing must be the full Unicode mapping: a few characters outside ASCII lower-case to
  // ASCII letters (the Kelvin sign to "k", a dotted capital I to "i" and a combining dot), and
  // those letters belong to the key. Every byte that is not a to z afterwards, including each
  // byte of a multi-byte character, only separates words. Plain ASCII is lower-cased as it is
  // read.
  if (description.size() <= kShortText)
    if (const auto size = short_key(description, key)) return *size;
  std::string_view text = description;
  if (!is_ascii(description)) {
    to_lower(description, lowered);
    text = lowered;
  }
  // Words are taken while the key is shorter than its most; the word that reaches it is cut,
  // and a blank put in at the last place ends the key with that blank.
  const char* at = text.data();
  const char* const end = at + text.size();
  std::size_t size = 0;
  while (at < end && size < kMerchantKeyMax) {
    while (at < end && letter(*at) == 0) ++at;
    const char* const start = at;
    while (at < end && letter(*at) != 0) ++at;
    const auto length = static_cast<std::size_t>(at - start);
    if (skipped(start, length)) continue;
    if (size > 0) key[size++] = ' ';
    for (const char* c = start; c < at && size < kMerchantKeyMax; ++c) key[size++] = letter(*c);
  }
  return size;
}

}  // namespace

std::string merchant_key(std::string_view description) {
  KeyRoom key;
  std::string lowered;
  return std::string(key, merchant_key_into(description, key, lowered));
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
  KeyRoom made;
  const std::string_view key(made, merchant_key_into(description, made, lowered_));
  if ((size() + 1) * 2 > slots_.size()) grow();
  const std::size_t hash = std::hash<std::string_view>{}(key);
  Slot& slot = slots_[slot_of(key, hash)];
  if (slot.id != kEmpty) return slot.id;
  slot = Slot{static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(size())};
  text_.append(key);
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
