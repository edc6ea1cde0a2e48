#pragma once
// The 169 × 169 preflop equity matrix: entry (i, j) is the equity of class i
// against class j (Monte-Carlo, card removal inside the sampling), row-major,
// with (j, i) = 1 − (i, j) and 0.5 on the unsampled diagonal.
//
// The build samples the 14,196 pairs i < j on the TBB pool. Each pair seeds
// its own generator from the base seed and its two indexes, so the matrix is
// the same whatever the number of threads; progress goes to the page as
// "nash-matrix-progress" from the pool's threads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/events.h"
#include "icm/icm_input.h"
#include "nash/hand_classes.h"

namespace veltraxin::nash {

inline constexpr std::size_t kMatrixValueCount = kClassCount * kClassCount;  // 28,561
inline constexpr std::size_t kClassPairCount = kClassCount * (kClassCount - 1) / 2;  // 14,196
inline constexpr std::uint32_t kMatrixSamples = 8'000;
inline constexpr std::uint64_t kMatrixSeed = icm::kDefaultSeed;
inline constexpr std::string_view kMatrixProgressEvent = "nash-matrix-progress";

// What a matrix is sampled with; also the cache file's identity. Tests pass
// small sample counts; the program uses the defaults.
struct MatrixSettings {
  std::uint32_t samples = kMatrixSamples;
  std::uint64_t seed = kMatrixSeed;

  bool operator==(const MatrixSettings&) const = default;
};

class EquityMatrix {
 public:
  // Throws InvariantError unless `values` holds exactly 28,561 entries.
  explicit EquityMatrix(std::vector<float> values);

  float at(std::size_t row, std::size_t column) const { return values_[row * kClassCount + column]; }
  std::span<const float> row(std::size_t row) const {
    return std::span<const float>(values_).subspan(row * kClassCount, kClassCount);
  }
  std::span<const float> values() const { return values_; }

 private:
  std::vector<float> values_;
};

struct ClassPair {
  std::uint16_t i = 0;
  std::uint16_t j = 0;
};

// Every (i, j) with i < j, i ascending, then j ascending.
std::vector<ClassPair> list_class_pairs();

// The pair's own seed: base XOR ((i << 20) | j).
std::uint64_t class_pair_seed(std::uint64_t base_seed, ClassPair pair);

// Shared by the pair tasks of one build: the finished-pair counter and the
// last percent reported (starting at the 32-bit maximum, so the first pair
// always reports).
struct MatrixBuildProgress {
  MatrixBuildProgress(std::uint64_t total, std::atomic<std::uint32_t>& last_percent,
                      const AppHandle& app)
      : total(total), last_percent(last_percent), app(app) {}

  std::atomic<std::uint64_t> done{0};
  const std::uint64_t total;
  std::atomic<std::uint32_t>& last_percent;
  const AppHandle& app;
};

// The per-pair task: samples the pair, counts it done and emits a progress
// event when the percent changed. A failed emit is ignored.
float compute_pair_equity_with_progress(ClassPair pair, const MatrixSettings& settings,
                                        MatrixBuildProgress& progress);

// Samples all pairs on the pool and assembles the matrix on the calling thread.
EquityMatrix build_preflop_equity_matrix(const MatrixSettings& settings,
                                         std::atomic<std::uint32_t>& last_percent,
                                         const AppHandle& app);

}  // namespace veltraxin::nash
