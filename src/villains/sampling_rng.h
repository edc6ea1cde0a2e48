#pragma once
// The equity samplers' random source: xoshiro256** (Blackman and Vigna,
// "Scrambled linear pseudorandom number generators", 2018), its state filled
// from the caller's 64-bit seed by SplitMix64 so that every seed, 0 included,
// starts from a well-mixed state. Equal seeds give equal streams on every
// platform; one instance belongs to one call and is never shared.

#include <cstdint>

namespace veltraxin::villains {

class SamplingRng {
 public:
  explicit SamplingRng(std::uint64_t seed) {
    for (std::uint64_t& word : state_) word = splitmix64(seed);
  }

  std::uint64_t next_u64() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }

  // A uniform fraction in [0, 1) from the top 53 bits of one output.
  double uniform_fraction() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

  // A uniform integer in [0, n), n > 0, without modulo bias: Lemire's
  // multiply-and-reject ("Fast random integer generation in an interval", 2019).
  std::uint32_t below(std::uint32_t n) {
    std::uint64_t product = static_cast<std::uint64_t>(next_u32()) * n;
    auto low = static_cast<std::uint32_t>(product);
    if (low < n) {
      const std::uint32_t threshold = static_cast<std::uint32_t>(-n) % n;
      while (low < threshold) {
        product = static_cast<std::uint64_t>(next_u32()) * n;
        low = static_cast<std::uint32_t>(product);
      }
    }
    return static_cast<std::uint32_t>(product >> 32);
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  static std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // The high half: xoshiro's low bits are its weakest.
  std::uint32_t next_u32() { return static_cast<std::uint32_t>(next_u64() >> 32); }

  std::uint64_t state_[4];
};

}  // namespace veltraxin::villains
