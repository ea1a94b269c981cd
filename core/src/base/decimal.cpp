#include "base/decimal.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vault_core {
namespace {

using u128 = Decimal::u128;
using u64 = std::uint64_t;

constexpr int kMaxScale = Decimal::kMaxScale;
constexpr u128 kMax = Decimal::kMaxMantissa;

constexpr std::array<u128, 39> make_pow10() {
  std::array<u128, 39> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}
// 10^0 .. 10^38, all of which fit 128 bits.
constexpr std::array<u128, 39> kPow10 = make_pow10();

// An unsigned 256-bit integer, little-endian 64-bit words: wide enough for a 96-bit mantissa
// times 10^28 or times another 96-bit mantissa, where sums and products are worked out exactly
// before they are brought back to 96 bits.
struct Wide {
  std::array<u64, 4> w{};

  static Wide of(u128 v) {
    Wide r;
    r.w[0] = static_cast<u64>(v);
    r.w[1] = static_cast<u64>(v >> 64);
    return r;
  }

  static Wide mul(u128 a, u128 b) {
    const u64 a0 = static_cast<u64>(a), a1 = static_cast<u64>(a >> 64);
    const u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
    const u128 p00 = u128(a0) * b0, p01 = u128(a0) * b1, p10 = u128(a1) * b0,
               p11 = u128(a1) * b1;
    Wide r;
    r.w[0] = static_cast<u64>(p00);
    u128 mid = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
    r.w[1] = static_cast<u64>(mid);
    u128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<u64>(p11);
    r.w[2] = static_cast<u64>(high);
    r.w[3] = static_cast<u64>((high >> 64) + (p11 >> 64));
    return r;
  }

  bool fits_mantissa() const { return w[3] == 0 && w[2] == 0 && (w[1] >> 32) == 0; }
  u128 low() const { return (u128(w[1]) << 64) | w[0]; }
  bool odd() const { return (w[0] & 1) != 0; }

  friend bool operator==(const Wide&, const Wide&) = default;
  friend std::strong_ordering operator<=>(const Wide& a, const Wide& b) {
    for (int i = 3; i >= 0; --i)
      if (a.w[i] != b.w[i]) return a.w[i] <=> b.w[i];
    return std::strong_ordering::equal;
  }

  Wide& operator+=(const Wide& o) {
    u64 carry = 0;
    for (int i = 0; i < 4; ++i) {
      const u128 s = u128(w[i]) + o.w[i] + carry;
      w[i] = static_cast<u64>(s);
      carry = static_cast<u64>(s >> 64);
    }
    return *this;
  }
  // Requires *this >= o.
  Wide& operator-=(const Wide& o) {
    u64 borrow = 0;
    for (int i = 0; i < 4; ++i) {
      const u64 a = w[i], b = o.w[i];
      const u64 d = a - b - borrow;
      borrow = (a < b || (a == b && borrow)) ? 1 : 0;
      w[i] = d;
    }
    return *this;
  }
  // Divides in place by d (> 0), returning the remainder.
  u64 divmod(u64 d) {
    u128 rem = 0;
    for (int i = 3; i >= 0; --i) {
      const u128 cur = (rem << 64) | w[i];
      w[i] = static_cast<u64>(cur / d);
      rem = cur % d;
    }
    return static_cast<u64>(rem);
  }
};

// Whether the dropped part rounds the kept part up. `last` is the first dropped digit,
// `sticky` whether any later dropped digit is non-zero, `odd` whether the kept part is odd.
bool rounds_up(unsigned last, bool sticky, bool odd, Rounding mode) {
  if (mode == Rounding::half_away_zero) return last >= 5;
  return last > 5 || (last == 5 && (sticky || odd));
}

// v / 10^k rounded by `mode` (k >= 0).
Wide div_pow10_round(Wide v, int k, Rounding mode) {
  if (k == 0) return v;
  bool sticky = false;
  for (int left = k - 1; left > 0;) {
    const int c = std::min(left, 19);
    sticky |= v.divmod(static_cast<u64>(kPow10[c])) != 0;
    left -= c;
  }
  const unsigned last = static_cast<unsigned>(v.divmod(10));
  if (rounds_up(last, sticky, v.odd(), mode)) v += Wide::of(1);
  return v;
}

// The exact value v / 10^scale as a Decimal: places past 28, and then as many as needed to get
// the mantissa under 2^96, are rounded away. Empty when even the integer part does not fit.
std::optional<Decimal> fit(const Wide& v, int scale, bool negative, Rounding mode) {
  if (scale <= kMaxScale && v.fits_mantissa())
    return Decimal::from_parts(v.low(), negative, scale);
  int k = std::max(0, scale - kMaxScale);
  // Find the fewest dropped places whose truncated quotient fits, then round from the exact
  // value; a carry that reaches 2^96 costs one more place.
  Wide t = v;
  for (int left = k; left > 0;) {
    const int c = std::min(left, 19);
    t.divmod(static_cast<u64>(kPow10[c]));
    left -= c;
  }
  while (!t.fits_mantissa()) {
    t.divmod(10);
    ++k;
  }
  for (;; ++k) {
    if (k > scale) return std::nullopt;
    const Wide r = div_pow10_round(v, k, mode);
    if (r.fits_mantissa()) return Decimal::from_parts(r.low(), negative, scale - k);
  }
}

// Signed sum of two magnitudes already brought to one scale.
std::optional<Decimal> signed_sum(const Wide& a, bool an, const Wide& b, bool bn, int scale) {
  if (an == bn) {
    Wide s = a;
    s += b;
    return fit(s, scale, an, Rounding::half_even);
  }
  if (a >= b) {
    Wide d = a;
    d -= b;
    return fit(d, scale, an, Rounding::half_even);
  }
  Wide d = b;
  d -= a;
  return fit(d, scale, bn, Rounding::half_even);
}

// Compares the magnitudes a/10^as and b/10^bs.
std::strong_ordering compare_magnitude(u128 a, int as, u128 b, int bs) {
  if (as == bs) return a <=> b;
  if (as < bs) {
    const int d = bs - as;
    if (d <= 9) return a * kPow10[d] <=> b;  // < 2^126
    return Wide::mul(a, kPow10[d]) <=> Wide::of(b);
  }
  const int d = as - bs;
  if (d <= 9) return a <=> b * kPow10[d];
  return Wide::of(a) <=> Wide::mul(b, kPow10[d]);
}

// Mantissa and scale without trailing zeros after the point.
std::pair<u128, int> strip_zeros(u128 m, int scale) {
  if (m == 0) return {0, 0};
  while (scale > 0 && m % 10 == 0) {
    m /= 10;
    --scale;
  }
  return {m, scale};
}

struct Digits {
  u128 mantissa = 0;
  int scale = 0;
  bool negative = false;
};

// An optional sign, then digits with at most one point, at least one digit. Empty when
// malformed, past 96 bits, or with more than `max_scale` digits after the point.
std::optional<Digits> parse_digits(std::string_view text, int max_scale) {
  Digits d;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    d.negative = text[i] == '-';
    ++i;
  }
  bool any = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = static_cast<unsigned>(c - '0');
    constexpr u128 kTenth = kMax / 10;  // the mantissa's last digit may then be at most 5
    if (d.mantissa > kTenth || (d.mantissa == kTenth && digit > kMax % 10)) return std::nullopt;
    d.mantissa = d.mantissa * 10 + digit;
    any = true;
    if (point) {
      if (d.scale == max_scale) return std::nullopt;
      ++d.scale;
    }
  }
  if (!any) return std::nullopt;
  return d;
}

}  // namespace

Decimal Decimal::from_int(std::int64_t v) {
  const bool negative = v < 0;
  const u128 magnitude = negative ? u128(-(v + 1)) + 1 : u128(v);
  return Decimal(magnitude, 0, negative);
}

std::optional<Decimal> Decimal::from_parts(u128 mantissa, bool negative, int scale) {
  if (mantissa > kMax || scale < 0 || scale > kMaxScale) return std::nullopt;
  return Decimal(mantissa, scale, negative);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  const auto d = parse_digits(text, kMaxScale);
  if (!d) return std::nullopt;
  return Decimal(d->mantissa, d->scale, d->negative);
}

std::optional<Decimal> Decimal::parse_scientific(std::string_view text) {
  // No exponent beyond this many places can give a value that fits, so a longer one is
  // refused as soon as its digits pass it.
  constexpr int kExpLimit = 100;
  const std::size_t e = text.find_first_of("eE");
  if (e == std::string_view::npos) return parse(text);
  // The exponent can bring back digits written past the 28th place ("0.1e1"), but no
  // exponent can bring back more than its limit.
  const auto d = parse_digits(text.substr(0, e), kMaxScale + kExpLimit);
  if (!d) return std::nullopt;
  std::string_view exp = text.substr(e + 1);
  bool exp_negative = false;
  if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) {
    exp_negative = exp[0] == '-';
    exp.remove_prefix(1);
  }
  if (exp.empty()) return std::nullopt;
  int x = 0;
  for (char c : exp) {
    if (c < '0' || c > '9') return std::nullopt;
    x = x * 10 + (c - '0');
    if (x > kExpLimit) return std::nullopt;
  }
  const int scale = d->scale - (exp_negative ? -x : x);
  if (scale > kMaxScale) return std::nullopt;
  if (scale >= 0) return Decimal(d->mantissa, scale, d->negative);
  // Whole number with -scale zeros appended.
  if (d->mantissa == 0) return Decimal(0, 0, false);
  if (-scale > 28 || d->mantissa > kMax / kPow10[-scale]) return std::nullopt;
  return Decimal(d->mantissa * kPow10[-scale], 0, d->negative);
}

std::string Decimal::to_string() const {
  // At most 29 digits: split into a 10-digit head and a 19-digit tail, each fitting 64 bits.
  char buf[64];
  char* end = buf + sizeof buf;
  char* p = end;
  constexpr u64 kTail = 10000000000000000000ull;  // 10^19
  u64 tail = static_cast<u64>(mantissa() % kTail);
  u64 head = static_cast<u64>(mantissa() / kTail);
  int written = 0;
  auto emit = [&](u64& part, bool pad) {
    const int stop = pad ? 19 : 0;
    int n = 0;
    do {
      *--p = static_cast<char>('0' + part % 10);
      part /= 10;
      ++n;
      ++written;
      if (written == scale_) *--p = '.';
    } while (part != 0 || n < stop);
  };
  if (head != 0) {
    emit(tail, true);
    emit(head, false);
  } else {
    emit(tail, false);
  }
  // Leading zeros up to the point, then "0." in front.
  while (written < scale_) {
    *--p = '0';
    ++written;
    if (written == scale_) *--p = '.';
  }
  if (*p == '.') *--p = '0';
  if (is_negative()) *--p = '-';
  return std::string(p, end);
}

Decimal Decimal::abs() const { return Decimal(mantissa(), scale_, false); }
Decimal Decimal::operator-() const { return Decimal(mantissa(), scale_, !negative_); }

std::optional<Decimal> Decimal::checked_add(const Decimal& o) const {
  const int scale = std::max(scale_, o.scale_);
  if (scale - std::min(scale_, o.scale_) <= 9) {
    // Both fit 128 bits once aligned (< 2^126 each).
    const u128 a = mantissa() * kPow10[scale - scale_];
    const u128 b = o.mantissa() * kPow10[scale - o.scale_];
    if (negative_ == o.negative_) {
      if (a + b <= kMax) return Decimal(a + b, scale, negative_);
    } else if (a >= b) {
      if (a - b <= kMax) return Decimal(a - b, scale, negative_);
    } else if (b - a <= kMax) {
      return Decimal(b - a, scale, o.negative_);
    }
  }
  const Wide a = scale == scale_ ? Wide::of(mantissa())
                                 : Wide::mul(mantissa(), kPow10[scale - scale_]);
  const Wide b = scale == o.scale_ ? Wide::of(o.mantissa())
                                   : Wide::mul(o.mantissa(), kPow10[scale - o.scale_]);
  return signed_sum(a, negative_, b, o.negative_, scale);
}

std::optional<Decimal> Decimal::checked_sub(const Decimal& o) const { return checked_add(-o); }

std::optional<Decimal> Decimal::checked_mul(const Decimal& o) const {
  const bool negative = negative_ != o.negative_;
  const int scale = scale_ + o.scale_;
  if (scale <= kMaxScale && (mantissa() >> 64) == 0 && (o.mantissa() >> 64) == 0) {
    const u128 p = mantissa() * o.mantissa();
    if (p <= kMax) return Decimal(p, scale, negative);
  }
  return fit(Wide::mul(mantissa(), o.mantissa()), scale, negative, Rounding::half_even);
}

std::optional<Decimal> Decimal::checked_div(const Decimal& o) const {
  const u128 divisor = o.mantissa();
  if (divisor == 0) return std::nullopt;
  const bool negative = negative_ != o.negative_;
  // Long division, up to nine digits at a time: the remainder stays below the divisor
  // (< 2^96), so remainder * 10^9 fits 128 bits, and so does quotient * 10^9 while the
  // quotient fits 96 bits.
  u128 q = mantissa() / divisor;
  u128 r = mantissa() % divisor;
  // The dividend has fewer places than the divisor: the difference still belongs to the
  // integer part of the quotient.
  for (int left = std::max(0, o.scale_ - scale_); left > 0;) {
    const int c = std::min(left, 9);
    const u128 n = r * kPow10[c];
    q = q * kPow10[c] + n / divisor;
    r = n % divisor;
    if (q > kMax) return std::nullopt;
    left -= c;
  }
  int scale = std::max(0, scale_ - o.scale_);
  // Further places only while the quotient is not exact, up to 28 places and 96 bits.
  while (r != 0 && scale < kMaxScale) {
    int c = std::min(9, kMaxScale - scale);
    u128 n = 0, digits = 0, next = 0;
    for (;; --c) {
      if (c == 0) break;
      n = r * kPow10[c];
      digits = n / divisor;
      next = q * kPow10[c] + digits;
      if (next <= kMax) break;
    }
    if (c == 0) break;
    r = n - digits * divisor;
    if (r == 0) {
      while (digits % 10 == 0) {  // digits != 0 here since the old remainder was not zero
        digits /= 10;
        --c;
      }
      next = q * kPow10[c] + digits;
    }
    q = next;
    scale += c;
  }
  if (r != 0) {
    // Half-even at the last kept place; twice the remainder is below 2^97.
    const u128 twice = r * 2;
    if (twice > divisor || (twice == divisor && (q & 1) != 0)) {
      if (q == kMax) {
        // The carry would reach 2^96: keep one place less. The dropped digit of kMax is 5 and
        // a non-zero remainder follows it, so that rounds up.
        if (scale == 0) return std::nullopt;
        q = q / 10 + 1;
        --scale;
      } else {
        ++q;
      }
    }
  }
  return Decimal(q, scale, negative);
}

namespace {
Decimal or_throw(std::optional<Decimal> d, const char* what) {
  if (!d) throw DecimalOverflow(what);
  return *d;
}
}  // namespace

Decimal Decimal::operator+(const Decimal& o) const {
  return or_throw(checked_add(o), "decimal overflow in addition");
}
Decimal Decimal::operator-(const Decimal& o) const {
  return or_throw(checked_sub(o), "decimal overflow in subtraction");
}
Decimal Decimal::operator*(const Decimal& o) const {
  return or_throw(checked_mul(o), "decimal overflow in multiplication");
}
Decimal Decimal::operator/(const Decimal& o) const {
  if (o.is_zero()) throw DecimalOverflow("decimal division by zero");
  return or_throw(checked_div(o), "decimal overflow in division");
}

Decimal Decimal::round(int places, Rounding mode) const {
  places = std::clamp(places, 0, kMaxScale);
  if (places >= scale_) return *this;
  const u128 p = kPow10[scale_ - places];
  u128 q = mantissa() / p;
  const u128 rem = mantissa() % p;
  const u128 half = p / 2;
  const unsigned last = rem > half ? 6 : rem == half ? 5 : 4;  // only the comparison matters
  if (rounds_up(last, false, (q & 1) != 0, mode)) ++q;
  return Decimal(q, places, negative_);
}

Decimal Decimal::trunc(int places) const {
  places = std::clamp(places, 0, kMaxScale);
  if (places >= scale_) return *this;
  return Decimal(mantissa() / kPow10[scale_ - places], places, negative_);
}

std::optional<Decimal> Decimal::rescale(int places, Rounding mode) const {
  if (places < 0 || places > kMaxScale) return std::nullopt;
  if (places <= scale_) return round(places, mode);
  const u128 p = kPow10[places - scale_];
  if (mantissa() > kMax / p) return std::nullopt;
  return Decimal(mantissa() * p, places, negative_);
}

Decimal Decimal::normalized() const {
  const auto [m, s] = strip_zeros(mantissa(), scale_);
  return Decimal(m, s, negative_);
}

std::optional<std::int64_t> Decimal::to_int64() const {
  const u128 whole = mantissa() / kPow10[scale_];
  constexpr u128 kMaxPositive = u128(std::numeric_limits<std::int64_t>::max());
  if (is_negative()) {
    if (whole > kMaxPositive + 1) return std::nullopt;
    if (whole == kMaxPositive + 1) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(whole);
  }
  if (whole > kMaxPositive) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  // A zero is never negative, so the signs order everything else.
  if (a.is_negative() != b.is_negative())
    return a.is_negative() ? std::strong_ordering::less : std::strong_ordering::greater;
  const auto m = compare_magnitude(a.mantissa(), a.scale_, b.mantissa(), b.scale_);
  return a.is_negative() ? 0 <=> m : m;
}

}  // namespace vault_core

std::size_t std::hash<vault_core::Decimal>::operator()(const vault_core::Decimal& d) const noexcept {
  const auto n = d.normalized();
  const auto m = n.mantissa();
  std::uint64_t h = static_cast<std::uint64_t>(m) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint64_t>(m >> 64) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(n.scale()) * 0xC2B2AE3D27D4EB4Full + (n.is_negative() ? 1 : 0);
  return static_cast<std::size_t>(h);
}
