/*
 * Fills message templates, joins lists and compares texts without regard to ASCII case. Each
 * function works in a single pass over its input and keeps no state between calls.
 */
#include "base/strings.h"

#include <charconv>

namespace vault_core {

std::string fill(std::string_view tmpl, std::initializer_list<Arg> args) {
  std::string out;
  out.reserve(tmpl.size() + 16 * args.size());
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl[i] == '{') {
      std::size_t close = tmpl.find('}', i + 1);
      if (close != std::string_view::npos) {
        std::string_view inner = tmpl.substr(i + 1, close - i - 1);
        std::size_t index = next;
        bool ok = inner.empty();
        if (!ok) {
          auto [p, ec] = std::from_chars(inner.data(), inner.data() + inner.size(), index);
          // The number must fill the braces: "{1x}" stops at x and is left as text.
          ok = ec == std::errc() && p == inner.data() + inner.size();
        } else {
          // The turn is used up even when no argument is left for it.
          ++next;
        }
        // Inserted text is not scanned again, so braces inside an argument stay.
        if (ok && index < args.size()) {
          out += (args.begin() + index)->view();
          i = close + 1;
          continue;
        }
      }
    }
    // Only one character is copied, so "{a{0}" still gets its inner {0} filled.
    out += tmpl[i++];
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace vault_core

namespace vault_core {

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace vault_core
