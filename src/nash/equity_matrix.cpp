/*
 * Builds the preflop equity matrix in two phases. First, a TBB parallel loop samples one equity
 * for each class pair i < j, and each task updates a shared MatrixBuildProgress and may emit a
 * percent event. Then the calling thread mirrors those equities into the full row-major grid. The
 * same index p addresses both pairs and equities, so tasks write disjoint slots.
 */
#include "nash/equity_matrix.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/result.h"
#include "json/record.h"
#include "nash/class_equity.h"
#include "nash/matrix_progress.h"

namespace veltraxin::nash {

EquityMatrix::EquityMatrix(std::vector<float> values) : values_(std::move(values)) {
  // 169 × 169 = 28,561, and at() and row() compute offsets from kClassCount on the assumption that
  // the vector has exactly this length.
  if (values_.size() != kMatrixValueCount) {
    throw InvariantError("an equity matrix holds exactly 28561 values");
  }
}

std::vector<ClassPair> list_class_pairs() {
  std::vector<ClassPair> pairs;
  pairs.reserve(kClassPairCount);
  for (std::uint16_t i = 0; i < kClassCount; ++i) {
    // Starting j at i + 1 leaves out the diagonal and the mirrored half: the pairs run (0, 1), (0,
    // 2) … (0, 168), then (1, 2).
    for (std::uint16_t j = i + 1; j < kClassCount; ++j) pairs.push_back({i, j});
  }
  return pairs;
}

std::uint64_t class_pair_seed(std::uint64_t base_seed, ClassPair pair) {
  // j is below 169, so it fits in the low 8 bits, and i starts at bit 20, so the two never
  // overlap; for example, (1, 2) XORs the base with 0x100002.
  return base_seed ^ ((std::uint64_t{pair.i} << 20) | std::uint64_t{pair.j});
}

float compute_pair_equity_with_progress(ClassPair pair, const MatrixSettings& settings,
                                        MatrixBuildProgress& progress) {
  const auto& table = hand_class_table();
  const float equity = class_vs_class_equity(table[pair.i], table[pair.j], settings.samples,
                                             class_pair_seed(settings.seed, pair));
  // fetch_add returns the count before this pair, so adding one gives the finished pairs including
  // this one.
  const std::uint64_t done = progress.done.fetch_add(1) + 1;
  const MatrixProgress report = matrix_progress(done, progress.total);
  // One event per change of the stored percent; two racing tasks may still
  // deliver a higher percent before a lower one.
  if (progress.last_percent.exchange(report.percent) != report.percent) {
    (void)progress.app.emit(kMatrixProgressEvent, json::to_text(report));
  }
  return equity;
}

EquityMatrix build_preflop_equity_matrix(const MatrixSettings& settings,
                                         std::atomic<std::uint32_t>& last_percent,
                                         const AppHandle& app) {
  const std::vector<ClassPair> pairs = list_class_pairs();
  MatrixBuildProgress progress(pairs.size(), last_percent, app);
  std::vector<float> equities(pairs.size(), 0.5f);
  // A grain of 1 lets TBB split the work down to single pairs; each task writes only its own slot
  // p, so no lock is needed.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pairs.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t p = range.begin(); p != range.end(); ++p) {
                        equities[p] = compute_pair_equity_with_progress(pairs[p], settings, progress);
                      }
                    });

  // Diagonal entries are never written, so they keep 0.5.
  std::vector<float> values(kMatrixValueCount, 0.5f);
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const std::size_t i = pairs[p].i, j = pairs[p].j;
    values[i * kClassCount + j] = equities[p];
    // For example, pair (0, 1) with equity 0.82 stores 0.82 at index 1 and 0.18 at index 169.
    values[j * kClassCount + i] = 1.0f - equities[p];
  }
  return EquityMatrix(std::move(values));
}

}  // namespace veltraxin::nash
