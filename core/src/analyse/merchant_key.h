// Merchant key: the short form of a statement line's description that stays the same from one
// month's charge to the next, so that lines of one merchant can be grouped and compared.
//
// The key keeps only the ASCII letters of the lower-cased text, as words of two letters or more,
// leaves out the month abbreviations ("jan" … "dec"), joins the words with single blanks and
// keeps at most 40 characters (the cut may leave a blank at the end). Dates, reference numbers,
// punctuation and letters outside a to z all vanish. The key is plain ASCII; it is empty when
// no word is left. A pure function of its argument, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vault_core::analyse {

inline constexpr std::size_t kMerchantKeyMax = 40;

std::string merchant_key(std::string_view description);

// The merchant keys of many lines, numbered: lines of one merchant get the same number, which
// groups them without comparing or copying texts. Numbers are given from 0 in the order keys
// are first met. Nothing is allocated for a line whose key was met before, and the keys are kept
// one after the other in one text rather than one allocation each: most keys of a household's
// records are met only once or twice. A key's view lasts until the next new key is met. One
// object serves one thread.
class MerchantKeys {
 public:
  using Id = std::size_t;
  Id id(std::string_view description);
  // The number of `key` (a key, not a description) when it has been met.
  std::optional<Id> find(std::string_view key) const;
  std::string_view key(Id id) const {
    return std::string_view(text_).substr(start_[id], start_[id + 1] - start_[id]);
  }
  // How many distinct keys have been met.
  std::size_t size() const { return start_.size() - 1; }

 private:
  // The keys met so far, found through a table of open addressing (a power of two of slots, at
  // most half full). A slot keeps part of its key's hash, so that a probe compares texts only
  // when that part matches.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t id = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = static_cast<std::uint32_t>(-1);
  void grow();
  // The slot holding `key` of hash `hash`, else the empty slot where it would go.
  std::size_t slot_of(std::string_view key, std::size_t hash) const;
  std::vector<Slot> slots_;
  std::string text_;                          // every key, one after the other
  std::vector<std::uint32_t> start_ = {0};    // key i is text_[start_[i], start_[i + 1])
  std::string lowered_;  // room reused from line to line
};

}  // namespace vault_core::analyse
