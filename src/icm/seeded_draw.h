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

// A uniform integer in [0, bound), bound > 0, without modulo bias (Lemire's
// multiply-and-reject). Written out rather than taken from
// std::uniform_int_distribution, whose output differs between standard
// libraries: a fixed seed must give the same figures everywhere.
inline std::uint64_t draw_below(SeededGenerator& generator, std::uint64_t bound) {
  unsigned __int128 product = static_cast<unsigned __int128>(generator()) * bound;
  auto low = static_cast<std::uint64_t>(product);
  if (low < bound) {
    const std::uint64_t threshold = (~bound + 1) % bound;
    while (low < threshold) {
      product = static_cast<unsigned __int128>(generator()) * bound;
      low = static_cast<std::uint64_t>(product);
    }
  }
  return static_cast<std::uint64_t>(product >> 64);
}

}  // namespace veltraxin::icm
