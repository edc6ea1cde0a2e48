/*
 * Tests the preflop equity matrix build: the order of class pairs and their per-pair seeds, values
 * that do not depend on thread count, the matrix's antisymmetry, the progress events and the size
 * check. Each build runs inside a TBB task arena with a chosen thread count, using the cheap
 * settings and a shared last-percent counter. The build's values are checked against the pair
 * sampler called on its own with the same seed, so a matrix cell can be traced to one sampler
 * call.
 */
#include "nash/equity_matrix.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <set>

#include "json/value.h"
#include "json/text_reader.h"
#include "nash/class_equity.h"
#include "nash/matrix_progress.h"
#include "support/recording_events.h"

namespace veltraxin::nash {
namespace {

// 24 samples per class pair with the built-in seed keep each full build quick; every build in this
// file uses these settings.
constexpr MatrixSettings kCheap{24, kMatrixSeed};

EquityMatrix build_in_arena(int threads, const AppHandle& app) {
  // The last reported percent is shared by the build's workers; the progress test expects a report
  // of 0, so the counter must not start at 0 and starts at UINT32_MAX instead.
  std::atomic<std::uint32_t> last_percent{UINT32_MAX};
  // The arena limits how many threads the build may use, which is what lets one test compare a
  // one-thread build with a four-thread build.
  tbb::task_arena arena(threads);
  return arena.execute([&] { return build_preflop_equity_matrix(kCheap, last_percent, app); });
}

// Pairs are the strict upper triangle in row order (i < j). Row 0 holds j = 1..168 at indexes
// 0..167, so row 1 starts at 168, and with 169 classes there are 169 × 168 / 2 = 14,196 pairs.
TEST(ClassPairs, EveryPairOnceInRowOrder) {
  const auto pairs = list_class_pairs();
  ASSERT_EQ(pairs.size(), kClassPairCount);
  EXPECT_EQ(pairs.front().i, 0);
  EXPECT_EQ(pairs.front().j, 1);
  EXPECT_EQ(pairs[167].i, 0);
  EXPECT_EQ(pairs[167].j, 168);
  EXPECT_EQ(pairs[168].i, 1);
  EXPECT_EQ(pairs[168].j, 2);
  EXPECT_EQ(pairs.back().i, 167);
  EXPECT_EQ(pairs.back().j, 168);
  // A pair's seed is the base seed XOR (i shifted left 20 bits OR j); for example 0x10 with {3, 7}
  // gives 0x10 ^ 0x300007.
  EXPECT_EQ(class_pair_seed(0x10, {3, 7}), 0x10u ^ ((3u << 20) | 7u));
}

TEST(EquityMatrixBuild, ValuesAreTheSameForOneThreadAndMany) {
  const AppHandle silent(nullptr, nullptr);
  const EquityMatrix one = build_in_arena(1, silent);
  const EquityMatrix many = build_in_arena(4, silent);
  // Exact equality holds because every pair is sampled with its own seed, so how the pairs are
  // spread over threads cannot change any value.
  ASSERT_TRUE(std::equal(one.values().begin(), one.values().end(), many.values().begin()));

  // A few rows against the pair sampler called directly with the pair's seed.
  const auto& table = hand_class_table();
  for (std::uint16_t i : {0, 25, 100, 167}) {
    // A stride of 13 checks a spread of columns in each chosen row without sampling every pair a
    // second time.
    for (std::uint16_t j = i + 1; j < kClassCount; j += 13) {
      const float direct = class_vs_class_equity(table[i], table[j], kCheap.samples,
                                                 class_pair_seed(kCheap.seed, {i, j}));
      EXPECT_EQ(one.at(i, j), direct) << i << " vs " << j;
    }
  }
}

TEST(EquityMatrixBuild, IsAntisymmetricWithHalfOnTheDiagonal) {
  const AppHandle silent(nullptr, nullptr);
  const EquityMatrix matrix = build_in_arena(4, silent);
  for (std::size_t i = 0; i < kClassCount; ++i) {
    // The diagonal is exactly 0.5, a class against itself.
    EXPECT_EQ(matrix.at(i, i), 0.5f);
    for (std::size_t j = i + 1; j < kClassCount; ++j) {
      // Exact float equality: the lower triangle is 1 minus the upper cell, not a separate sample.
      ASSERT_EQ(matrix.at(j, i), 1.0f - matrix.at(i, j)) << i << ", " << j;
    }
  }
}

TEST(EquityMatrixBuild, ReportsEveryPercentFromZeroToOneHundred) {
  auto sink = std::make_shared<testing::RecordingEventSink>();
  (void)build_in_arena(4, testing::recording_app(sink));
  std::set<std::uint64_t> percents;
  std::uint64_t most_done = 0;
  for (const auto& event : sink->events()) {
    ASSERT_EQ(event.name, "nash-matrix-progress");
    auto progress = json::from_text<MatrixProgress>(event.payload_json);
    ASSERT_TRUE(progress.ok()) << event.payload_json;
    EXPECT_EQ(progress->total, kClassPairCount);
    EXPECT_EQ(*progress, matrix_progress(progress->done, kClassPairCount));
    percents.insert(progress->percent);
    most_done = std::max(most_done, progress->done);
  }
  // 101 distinct values means each whole percent from 0 to 100 was reported at least once, and
  // most_done shows the last report covered every pair.
  EXPECT_EQ(percents.size(), 101u);
  EXPECT_EQ(*percents.begin(), 0u);
  EXPECT_EQ(*percents.rbegin(), 100u);
  EXPECT_EQ(most_done, kClassPairCount);
}

TEST(EquityMatrix, RefusesAnythingButTheFullSize) {
  // One value short of the full 169 × 169 size makes the constructor throw InvariantError.
  EXPECT_THROW(EquityMatrix(std::vector<float>(kMatrixValueCount - 1)), InvariantError);
}

}  // namespace
}  // namespace veltraxin::nash
