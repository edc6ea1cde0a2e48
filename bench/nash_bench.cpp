// Times the preflop equity matrix and its users: the seven-card ranking
// (rankings per second, the plain one and the shared table), one class pair at the full sample
// count, the whole 14,196-pair build on the TBB pool, a load of the cache file, and a 10 bb
// push/fold solve over the loaded matrix.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "core/worker_threads.h"
#include "domain/hand_strength_table.h"
#include "nash/class_equity.h"
#include "nash/equity_matrix.h"
#include "nash/matrix_cache.h"
#include "nash/push_fold.h"
#include "nash/seven_card_rank.h"

namespace {

using namespace veltraxin;

std::vector<std::array<std::uint8_t, 7>> random_hands(std::size_t count) {
  // A fixed seed deals the same hands on every run. Each hand is the first seven cards of a fresh
  // shuffle, so its cards are distinct indices from 0 to 51.
  std::mt19937_64 random(42);
  std::array<std::uint8_t, 52> deck{};
  for (std::uint8_t c = 0; c < 52; ++c) deck[c] = c;
  std::vector<std::array<std::uint8_t, 7>> hands(count);
  for (auto& hand : hands) {
    std::shuffle(deck.begin(), deck.end(), random);
    std::copy_n(deck.begin(), 7, hand.begin());
  }
  return hands;
}

void BM_RankSevenCards(benchmark::State& state) {
  const auto hands = random_hands(4096);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(nash::rank_seven_cards(hands[next]));
    // The mask wraps `next` within 0..4095 only because the hand count, 4096, is a power of two.
    // Another count would index past the vector or skip hands.
    next = (next + 1) & 4095;
  }
  // One item per ranking, so the report reads as rankings per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RankSevenCards);

// The same hands through the shared table the sampler reads.
void BM_TableSevenCards(benchmark::State& state) {
  const auto hands = random_hands(4096);
  const auto& table = domain::HandStrengthTable::get();
  std::size_t next = 0;
  for (auto _ : state) {
    // `key` sums each card's table key, and `mask` sets bit c for card c. For example, card 51
    // sets bit 51. The table is asked with both.
    std::uint64_t key = 0, mask = 0;
    for (const std::uint8_t card : hands[next]) {
      key += table.card_key(card);
      mask |= std::uint64_t{1} << card;
    }
    benchmark::DoNotOptimize(table.strength(key, mask));
    next = (next + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableSevenCards);

void BM_ClassPairAcesVsKings(benchmark::State& state) {
  const auto& table = nash::hand_class_table();
  for (auto _ : state) {
    benchmark::DoNotOptimize(nash::class_vs_class_equity(
        table[0], table[25], nash::kMatrixSamples, nash::class_pair_seed(nash::kMatrixSeed, {0, 25})));
  }
  // Counted in samples, so the rate reads as samples per second.
  state.SetItemsProcessed(state.iterations() * nash::kMatrixSamples);
}
BENCHMARK(BM_ClassPairAcesVsKings)->Unit(benchmark::kMillisecond);

const AppHandle& silent_app() {
  // Built once on first use and shared by every benchmark here. It holds no first argument and one
  // shared worker pool.
  static const AppHandle app(nullptr, std::make_shared<WorkerThreads>());
  return app;
}

const nash::EquityMatrix& full_matrix() {
  // Built once, on first call, by whichever benchmark asks first. The cache and push/fold
  // benchmarks call it before their timed loops, so its cost never enters their timings.
  static const nash::EquityMatrix matrix = [] {
    std::atomic<std::uint32_t> last_percent{UINT32_MAX};
    return nash::build_preflop_equity_matrix(nash::MatrixSettings{}, last_percent, silent_app());
  }();
  return matrix;
}

void BM_FullMatrixBuild(benchmark::State& state) {
  for (auto _ : state) {
    std::atomic<std::uint32_t> last_percent{UINT32_MAX};
    benchmark::DoNotOptimize(
        nash::build_preflop_equity_matrix(nash::MatrixSettings{}, last_percent, silent_app()));
  }
}
// A single build is the whole figure, so one iteration is timed in wall-clock time.
BENCHMARK(BM_FullMatrixBuild)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CacheLoad(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("veltraxin-nash-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The matrix must be saved before it can be loaded. If the save fails, the benchmark reports an
  // error instead of timing failed loads.
  if (!nash::save_equity_matrix_cache(folder, full_matrix(), nash::MatrixSettings{}).ok()) {
    state.SkipWithError("could not write the cache file");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(nash::load_equity_matrix_cache(folder, nash::MatrixSettings{}));
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CacheLoad)->Unit(benchmark::kMillisecond);

void BM_SolvePushFoldTenBigBlinds(benchmark::State& state) {
  // The outcomes are computed once, outside the timed loop, so only the solve is measured.
  const auto outcomes = *nash::push_fold_outcomes(nash::PushFoldConfig{10, 0, std::nullopt});
  const nash::EquityMatrix& matrix = full_matrix();
  std::uint32_t iterations = 0;
  for (auto _ : state) {
    const auto result = nash::solve_push_fold_equilibrium(outcomes, matrix);
    iterations = result.iterations;
    benchmark::DoNotOptimize(result.residual);
  }
  // Reports the update count of the last solve run.
  state.counters["updates"] = iterations;
}
BENCHMARK(BM_SolvePushFoldTenBigBlinds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
