#pragma once
// The 64-bit Mersenne Twister (MT19937-64) for the equity samplers' inner
// loops: exactly the sequence of std::mt19937_64 for the same seed, and the
// same bounded draw as the samplers' seeded draw (Lemire's multiply and
// reject), so that a seed gives the same samples as before.
//
// Why a copy of the standard engine: in the samplers the generator costs
// more than the showdowns. The standard library's refill tests the low bit of
// each word with a branch that is taken half the time at random, and its
// call per number is out of line; here the refill is branch-free and a draw
// inlines to a load and the tempering. Tests hold the two sequences equal.

#include <array>
#include <cstddef>
#include <cstdint>

namespace veltraxin::domain {

class MersenneTwister64 {
 public:
  explicit MersenneTwister64(std::uint64_t seed) {
    state_[0] = seed;
    for (std::size_t i = 1; i < kWords; ++i) {
      state_[i] = kInitMultiplier * (state_[i - 1] ^ (state_[i - 1] >> 62)) + i;
    }
  }

  std::uint64_t operator()() {
    if (next_ == kWords) refill();
    std::uint64_t y = state_[next_++];
    y ^= (y >> 29) & 0x5555'5555'5555'5555ull;
    y ^= (y << 17) & 0x71D6'7FFF'EDA6'0000ull;
    y ^= (y << 37) & 0xFFF7'EEE0'0000'0000ull;
    return y ^ (y >> 43);
  }

 private:
  static constexpr std::size_t kWords = 312;
  static constexpr std::size_t kShift = 156;
  static constexpr std::uint64_t kInitMultiplier = 6364136223846793005ull;
  static constexpr std::uint64_t kMatrixA = 0xB502'6F5A'A966'19E9ull;
  static constexpr std::uint64_t kUpper = ~std::uint64_t{0} << 31;
  static constexpr std::uint64_t kLower = ~kUpper;

  static std::uint64_t twist(std::uint64_t current, std::uint64_t following, std::uint64_t far) {
    const std::uint64_t y = (current & kUpper) | (following & kLower);
    return far ^ (y >> 1) ^ ((std::uint64_t{0} - (y & 1)) & kMatrixA);
  }

  void refill() {
    std::size_t i = 0;
    for (; i < kWords - kShift; ++i)
      state_[i] = twist(state_[i], state_[i + 1], state_[i + kShift]);
    for (; i < kWords - 1; ++i) {
      state_[i] = twist(state_[i], state_[i + 1], state_[i + kShift - kWords]);
    }
    state_[kWords - 1] = twist(state_[kWords - 1], state_[0], state_[kShift - 1]);
    next_ = 0;
  }

  std::array<std::uint64_t, kWords> state_{};
  std::size_t next_ = kWords;
};

// A uniform integer in [0, bound), bound > 0, without modulo bias (Lemire's
// multiply-and-reject), from any 64-bit generator. Written out rather than
// taken from std::uniform_int_distribution, whose output differs between
// standard libraries: a fixed seed must give the same figures everywhere.
template <typename Generator>
inline std::uint64_t draw_below(Generator& generator, std::uint64_t bound) {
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

}  // namespace veltraxin::domain
