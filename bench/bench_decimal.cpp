// Cost of the money type's everyday operations.
#include "base/decimal.h"

#include <benchmark/benchmark.h>

namespace {

using vault_core::Decimal;

// Each benchmark times one operation on fixed operands, parsed before the loop where the operation
// is not parsing itself, and hands the result to DoNotOptimize so the compiler cannot drop the
// work.
void BM_DecimalParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Decimal::parse("-1234.50"));
}
BENCHMARK(BM_DecimalParse);

// 28 significant digits, too many for a 64-bit integer once the point is removed.
void BM_DecimalParseLong(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Decimal::parse("7922816251426433759.354395033"));
}
BENCHMARK(BM_DecimalParseLong);

void BM_DecimalAdd(benchmark::State& state) {
  Decimal a = *Decimal::parse("1234.50"), b = *Decimal::parse("-17.255");
  for (auto _ : state) {
    // Makes the compiler assume a may have changed, so the sum cannot be computed once and reused.
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(a + b);
  }
}
BENCHMARK(BM_DecimalAdd);

void BM_DecimalToString(benchmark::State& state) {
  Decimal a = *Decimal::parse("-1234.50");
  for (auto _ : state) benchmark::DoNotOptimize(a.to_string());
}
BENCHMARK(BM_DecimalToString);

// The quotient ends: 387.5.
void BM_DecimalDivideExact(benchmark::State& state) {
  Decimal a = *Decimal::parse("3100.00"), b = *Decimal::parse("8");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(a / b);
  }
}
BENCHMARK(BM_DecimalDivideExact);

// The quotient 33.33... never ends, so the division must stop at a digit limit.
void BM_DecimalDivideRepeating(benchmark::State& state) {
  Decimal a = *Decimal::parse("100"), b = *Decimal::parse("3");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(a / b);
  }
}
BENCHMARK(BM_DecimalDivideRepeating);

// No tie arises: 1234.5678 becomes 1234.57.
void BM_DecimalRound(benchmark::State& state) {
  Decimal a = *Decimal::parse("1234.5678");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(a.round(2, vault_core::Rounding::half_even));
  }
}
BENCHMARK(BM_DecimalRound);

}  // namespace
