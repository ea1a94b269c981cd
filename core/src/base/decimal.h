// Decimal: the exact money type. A sign, an unsigned 96-bit mantissa and a scale of 0 to 28
// decimal places; the value is (-1)^sign * mantissa / 10^scale.
//
// Invariants:
//  - The scale is part of the value's identity for printing but not for comparison:
//    12.5 == 12.50, yet they print as "12.5" and "12.50".
//  - Money never passes through floating point: parsing and printing work on the digits.
//  - A zero never prints with a minus sign.
//  - Arithmetic that would not fit returns an empty optional from the checked_* forms; the
//    operators throw DecimalOverflow instead (a defect for amounts a household can have, so
//    code facing untrusted magnitudes uses the checked forms).
// Values are plain data: safe to copy and share between threads.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vault_core {

// How a midpoint (exactly half a unit of the last kept place) is rounded.
enum class Rounding {
  half_even,       // to the even digit (report, hand-off summary, split checks)
  half_away_zero,  // away from zero (budget figures)
};

struct DecimalOverflow : std::overflow_error {
  using std::overflow_error::overflow_error;
};

class Decimal {
 public:
  static constexpr int kMaxScale = 28;
  using u128 = unsigned __int128;
  // 2^96 - 1, the largest mantissa.
  static constexpr u128 kMaxMantissa = (u128(1) << 96) - 1;

  constexpr Decimal() = default;  // 0 with scale 0

  // From an integer, scale 0.
  static Decimal from_int(std::int64_t v);
  // From parts; empty when the mantissa exceeds 96 bits or the scale is outside 0..28.
  static std::optional<Decimal> from_parts(u128 mantissa, bool negative, int scale);

  // Plain decimal text: optional sign ("-" or "+"), ASCII digits with at most one ".", at least
  // one digit ("-1234.50", ".5", "5."). The scale is the number of digits after the point.
  // Empty for anything else, or when the digits do not fit (more than 28 places, or a
  // mantissa above 96 bits).
  static std::optional<Decimal> parse(std::string_view text);
  // As parse, and also an exponent ("1.5e2", "2E-3"): the result keeps the scale the digits
  // imply (1.5e2 is "150", 1.50e-1 is "0.150"). Huge exponents are refused without work.
  static std::optional<Decimal> parse_scientific(std::string_view text);

  // The digits with exactly `scale()` places after the point; "-" only for a non-zero value.
  std::string to_string() const;

  int scale() const { return scale_; }
  u128 mantissa() const { return (u128(high_) << 64) | low_; }
  bool is_zero() const { return (low_ | high_) == 0; }
  bool is_negative() const { return negative_ && !is_zero(); }
  bool is_positive() const { return !negative_ && !is_zero(); }

  Decimal abs() const;
  Decimal operator-() const;

  // Sum and difference take the larger scale. Product: the scales add. Either is rounded
  // half-even at the last place that fits when it is past 28 places or 96 bits, and empty
  // only when the integer part does not fit. Quotient: the preferred scale is
  // max(0, scale - other.scale), extended only as far as needed to be exact, up to the type's
  // precision, rounded half-even at its last digit when it does not terminate. Division by
  // zero gives an empty optional too.
  std::optional<Decimal> checked_add(const Decimal& o) const;
  std::optional<Decimal> checked_sub(const Decimal& o) const;
  std::optional<Decimal> checked_mul(const Decimal& o) const;
  std::optional<Decimal> checked_div(const Decimal& o) const;

  Decimal operator+(const Decimal& o) const;
  Decimal operator-(const Decimal& o) const;
  Decimal operator*(const Decimal& o) const;
  Decimal operator/(const Decimal& o) const;
  Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
  Decimal& operator-=(const Decimal& o) { return *this = *this - o; }
  Decimal& operator*=(const Decimal& o) { return *this = *this * o; }
  Decimal& operator/=(const Decimal& o) { return *this = *this / o; }

  // Rounds to `places` decimal places (0..28); a value with fewer places is returned as it is
  // (2.5 rounded to 2 places stays "2.5").
  Decimal round(int places, Rounding mode) const;
  // Drops digits past `places` (toward zero); fewer places stay as they are.
  Decimal trunc(int places) const;
  // The value with exactly `places` places (0..28, else empty): widening adds zeros (empty if
  // they would not fit), narrowing rounds by `mode`.
  std::optional<Decimal> rescale(int places, Rounding mode = Rounding::half_even) const;
  // The same value without trailing zeros after the point ("12.50" -> "12.5", "70.0" -> "70").
  Decimal normalized() const;
  // The integer part toward zero, empty when it does not fit.
  std::optional<std::int64_t> to_int64() const;

  friend bool operator==(const Decimal& a, const Decimal& b);
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

 private:
  // Trusted parts: the mantissa fits 96 bits and the scale 0..28; a zero is never negative.
  Decimal(u128 mantissa, int scale, bool negative)
      : low_(static_cast<std::uint64_t>(mantissa)),
        high_(static_cast<std::uint32_t>(mantissa >> 64)),
        scale_(static_cast<std::uint8_t>(scale)),
        negative_(negative && mantissa != 0) {}

  // The 96-bit mantissa as two words rather than one 128-bit integer: 16 bytes aligned to 8
  // instead of 32 aligned to 16, which every kept row, line and transaction pays for.
  std::uint64_t low_ = 0;
  std::uint32_t high_ = 0;
  std::uint8_t scale_ = 0;
  bool negative_ = false;
};

static_assert(sizeof(Decimal) == 16 && alignof(Decimal) == 8);

}  // namespace vault_core

template <>
struct std::hash<vault_core::Decimal> {
  // Equal values (12.5 and 12.50) hash alike.
  std::size_t operator()(const vault_core::Decimal& d) const noexcept;
};
