#pragma once
// The one seedable generator of the Monte-Carlo samplers (ICM finishing
// orders, knockout and satellite simulations, preflop class-against-class
// equities) and its bounded draw. Every sampler seeds its own instances from a
// fixed seed, so figures repeat from run to run; a sampler that splits its work
// into chunks of fixed size gives each chunk its own generator, seeded from the
// caller's seed and the chunk's number, so the figures do not depend on how
// many threads run the chunks.

#include <cstdint>
#include <random>

#include "domain/mersenne_twister.h"

namespace veltraxin::icm {

using SeededGenerator = std::mt19937_64;

// Seed of chunk `chunk`: SplitMix64 steps from the caller's seed, so that
// neighbouring seeds and neighbouring chunks get unrelated streams.
inline std::uint64_t chunk_seed(std::uint64_t seed, std::uint64_t chunk) {
  std::uint64_t z = seed + (chunk + 1) * 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The bounded draw the samplers share with the preflop equities.
using domain::draw_below;

}  // namespace veltraxin::icm
