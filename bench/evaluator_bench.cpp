// Seven-card showdown evaluation: the engine's board cache and the equity
// samplers call this once per combo and board. Reports evaluations/second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "domain/card.h"
#include "domain/combo.h"
#include "solver/evaluator.h"

namespace {

using veltraxin::domain::Card;
using veltraxin::domain::Combo;

struct SevenCardHand {
  Combo hole;
  std::array<Card, 5> board;
  std::uint64_t mask;
};

std::vector<SevenCardHand> random_hands(std::size_t count) {
  std::mt19937_64 rng(7);
  std::vector<int> deck(52);
  for (int i = 0; i < 52; ++i) deck[i] = i;
  std::vector<SevenCardHand> hands(count);
  for (SevenCardHand& hand : hands) {
    for (int i = 0; i < 7; ++i) {
      std::uniform_int_distribution<int> pick(i, 51);
      std::swap(deck[i], deck[pick(rng)]);
    }
    hand.hole = veltraxin::domain::make_combo(veltraxin::domain::card_from_index(deck[0]),
                                              veltraxin::domain::card_from_index(deck[1]));
    hand.mask = 0;
    for (int i = 0; i < 7; ++i) hand.mask |= std::uint64_t{1} << deck[i];
    for (int i = 0; i < 5; ++i) hand.board[i] = veltraxin::domain::card_from_index(deck[2 + i]);
  }
  return hands;
}

const std::vector<SevenCardHand>& hands() {
  static const std::vector<SevenCardHand> kHands = random_hands(1 << 16);
  return kHands;
}

void BM_EvaluateHandRank7(benchmark::State& state) {
  const auto& all = hands();
  std::size_t i = 0;
  for (auto _ : state) {
    const SevenCardHand& hand = all[i++ & (all.size() - 1)];
    benchmark::DoNotOptimize(veltraxin::solver::evaluate_hand_rank(hand.hole, hand.board));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateHandRank7);

void BM_EvaluateCardMask7(benchmark::State& state) {
  const auto& all = hands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        veltraxin::solver::evaluate_card_mask(all[i++ & (all.size() - 1)].mask));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateCardMask7);

void BM_EvaluateReference7(benchmark::State& state) {
  const auto& all = hands();
  std::size_t i = 0;
  for (auto _ : state) {
    const SevenCardHand& hand = all[i++ & (all.size() - 1)];
    benchmark::DoNotOptimize(
        veltraxin::solver::evaluate_hand_rank_reference(hand.hole, hand.board));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateReference7);

}  // namespace

BENCHMARK_MAIN();
