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
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vault_core::analyse {

inline constexpr std::size_t kMerchantKeyMax = 40;

std::string merchant_key(std::string_view description);

// The merchant keys of many lines, each key worked out once for each distinct description and
// numbered: lines of one merchant get the same number, which groups them without comparing or
// copying texts. Numbers are given from 0 in the order keys are first met. The descriptions it
// is given must outlive it (it keeps views of them); one object serves one thread.
class MerchantKeys {
 public:
  using Id = std::size_t;
  Id id(std::string_view description);
  const std::string& key(Id id) const { return keys_[id]; }
  // How many distinct keys have been met.
  std::size_t size() const { return keys_.size(); }

 private:
  std::unordered_map<std::string_view, Id> by_description_;
  std::unordered_map<std::string_view, Id> by_key_;  // views of keys_, which never move
  std::deque<std::string> keys_;
};

}  // namespace vault_core::analyse
