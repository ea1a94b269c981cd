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
#include <string>
#include <string_view>
#include <vector>

namespace vault_core::analyse {

inline constexpr std::size_t kMerchantKeyMax = 40;

std::string merchant_key(std::string_view description);

// The merchant keys of many lines, numbered: lines of one merchant get the same number, which
// groups them without comparing or copying texts. Numbers are given from 0 in the order keys
// are first met. Nothing is allocated for a line whose key was met before. One object serves
// one thread.
class MerchantKeys {
 public:
  using Id = std::size_t;
  Id id(std::string_view description);
  const std::string& key(Id id) const { return keys_[id]; }
  // How many distinct keys have been met.
  std::size_t size() const { return keys_.size(); }

 private:
  // The keys met so far, found through a table of open addressing (a power of two of slots, at
  // most half full).
  struct Slot {
    std::size_t hash = 0;
    Id id = kEmpty;
  };
  static constexpr Id kEmpty = static_cast<Id>(-1);
  void grow();
  std::vector<Slot> slots_;
  std::vector<std::string> keys_;
  std::string key_, lowered_;  // room reused from line to line
};

}  // namespace vault_core::analyse
