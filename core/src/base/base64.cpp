#include "base/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/strings.h"

namespace vault_core::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_table() {
  std::array<int, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kTable = make_table();

std::string invalid_symbol(std::uint8_t byte, std::size_t offset) {
  return fill("Invalid symbol {0}, offset {1}.", {byte, offset});
}


// Two output symbols for every 12 input bits, so that a group of three bytes takes two loads.
constexpr std::array<char, 2 * 4096> make_pairs() {
  std::array<char, 2 * 4096> t{};
  for (int i = 0; i < 4096; ++i) {
    t[2 * i] = kAlphabet[i >> 6];
    t[2 * i + 1] = kAlphabet[i & 63];
  }
  return t;
}
constexpr auto kPairs = make_pairs();

}  // namespace

void encode_to(ByteView data, char* out) {
  const std::uint8_t* in = data.data();
  const std::size_t whole = data.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3, out += 4) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(out, &kPairs[2 * (v >> 12)], 2);
    std::memcpy(out + 2, &kPairs[2 * (v & 4095)], 2);
  }
  if (const std::size_t rest = data.size() - whole) {
    std::uint32_t v = std::uint32_t{in[whole]} << 16;
    if (rest == 2) v |= std::uint32_t{in[whole + 1]} << 8;
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
  }
}

std::string encode(ByteView data) {
  std::string out(encoded_size(data.size()), '\0');
  encode_to(data, out.data());
  return out;
}

std::expected<Bytes, std::string> decode(std::string_view text) {
  // Symbols first: the first byte that is neither a symbol nor trailing padding is reported.
  std::size_t symbols = text.size();
  while (symbols > 0 && text[symbols - 1] == '=' && text.size() - symbols < 2) --symbols;
  for (std::size_t i = 0; i < symbols; ++i) {
    auto b = static_cast<std::uint8_t>(text[i]);
    if (kTable[b] < 0) return std::unexpected(invalid_symbol(b, i));
  }
  std::size_t padding = text.size() - symbols;
  if (symbols % 4 == 1) return std::unexpected(fill("Invalid input length: {0}", {symbols}));
  // Canonical padding: exactly enough "=" to make whole groups of four.
  if ((symbols + padding) % 4 != 0 || (symbols % 4 == 0 && padding != 0))
    return std::unexpected(std::string("Invalid padding"));

  Bytes out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    acc = (acc << 6) | static_cast<std::uint32_t>(kTable[static_cast<std::uint8_t>(text[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  // Bits left over in the last symbol must be zero, or two texts would decode alike.
  if (bits > 0 && acc != 0) {
    auto b = static_cast<std::uint8_t>(text[symbols - 1]);
    return std::unexpected(fill("Invalid last symbol {0}, offset {1}.", {b, symbols - 1}));
  }
  return out;
}

}  // namespace vault_core::base64
