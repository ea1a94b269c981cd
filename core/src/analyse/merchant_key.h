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

namespace vault_core::analyse {

inline constexpr std::size_t kMerchantKeyMax = 40;

std::string merchant_key(std::string_view description);

}  // namespace vault_core::analyse
