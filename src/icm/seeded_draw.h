#pragma once
// The one seedable generator of the Monte-Carlo samplers (ICM finishing
// orders, preflop class-against-class equities) and its bounded draw. Every
// sampler seeds its own instance from a fixed seed, so figures repeat from run
// to run and do not depend on how work is spread over threads.

#include <cstdint>
#include <random>

namespace veltraxin::icm {

using SeededGenerator = std::mt19937_64;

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
