#include "domain/mersenne_twister.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "icm/seeded_draw.h"

namespace veltraxin::domain {
namespace {

// The samplers' figures depend on this being the standard engine's sequence,
// word for word, across several refills, for any seed.
TEST(MersenneTwister64, GivesTheStandardEnginesSequence) {
  for (const std::uint64_t seed : {0ull, 1ull, 0x5645'4C54'5241'5849ull, ~0ull, 0x1234'5678ull}) {
    std::mt19937_64 standard(seed);
    MersenneTwister64 twister(seed);
    for (int i = 0; i < 100'000; ++i)
      ASSERT_EQ(twister(), standard()) << "seed " << seed << " word " << i;
  }
}

// The draw must also reject exactly where the samplers' seeded draw does:
// bounds that are not powers of two reject now and then.
TEST(MersenneTwister64, BoundedDrawMatchesTheSeededDraw) {
  icm::SeededGenerator standard(42);
  MersenneTwister64 twister(42);
  const std::uint64_t bounds[] = {1, 2, 6, 12, 47, 52, (1ull << 63) + 1, ~0ull};
  for (int i = 0; i < 200'000; ++i) {
    const std::uint64_t bound = bounds[i % 8];
    ASSERT_EQ(draw_below(twister, bound), icm::draw_below(standard, bound)) << i;
  }
}

}  // namespace
}  // namespace veltraxin::domain
