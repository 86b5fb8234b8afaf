#pragma once

#include "Decimal.h"

#include <random>
#include <vector>

namespace kvbench {

// `count` amounts of at most ±100,000.00 with two decimals, the same sequence on every run.
inline std::vector<kvp::Decimal> makeAmounts(int count) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<long long> distribution(-10'000'000, 10'000'000);
  std::vector<kvp::Decimal> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    const long long c = distribution(random);
    out.emplace_back(static_cast<unsigned long long>(c < 0 ? -c : c), -2, c < 0);
  }
  return out;
}

}  // namespace kvbench
