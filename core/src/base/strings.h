// Small string building helpers (g++ 12 has no <format>).
//
// fill("{0} at line {1} column {2}", {a, b, c}) puts each argument where its number stands;
// the message templates the user reads are written this way, so code keeps them whole.
// cat(a, b, c) joins texts and integers.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vault_core {

// One argument of fill/cat: a text, or an integer printed in decimal.
class Arg {
 public:
  Arg(std::string_view s) : text_(s) {}
  Arg(const std::string& s) : text_(s) {}
  Arg(const char* s) : text_(s) {}
  template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  Arg(T v) : owned_(std::to_string(v)), text_(owned_) {}
  Arg(char c) : owned_(1, c), text_(owned_) {}
  Arg(const Arg& o) : owned_(o.owned_), text_(o.owned_.empty() ? o.text_ : owned_) {}
  Arg& operator=(const Arg&) = delete;
  std::string_view view() const { return text_; }

 private:
  std::string owned_;
  std::string_view text_;
};

// Replaces "{N}" with the N-th argument; "{}" takes the next argument in turn. Anything else
// in braces stays as it is.
std::string fill(std::string_view tmpl, std::initializer_list<Arg> args);

template <typename... A>
std::string cat(const A&... parts) {
  std::string out;
  ((out += Arg(parts).view()), ...);
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep);

// Whole texts equal with A-Z taken as a-z; every other byte compared exactly (no trimming, no
// Unicode case mapping).
bool equal_ascii_nocase(std::string_view a, std::string_view b);

}  // namespace vault_core
