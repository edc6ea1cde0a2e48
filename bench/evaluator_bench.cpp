// Seven-card showdown evaluation: the engine's board cache and the equity
// samplers call this once per combo and board. Reports evaluations/second
// from cards, from a card mask, from a prepared board key plus two hole
// cards, and for the plain subset enumeration.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "domain/card.h"
#include "domain/combo.h"
#include "domain/hand_strength_table.h"
#include "solver/evaluator.h"

namespace {

using veltraxin::domain::Card;
using veltraxin::domain::Combo;

// Holds the hole cards and board for the card-based evaluators, and the mask of all seven card
// bits for the mask-based ones.
struct SevenCardHand {
  Combo hole;
  std::array<Card, 5> board;
  std::uint64_t mask;
};

// The seed 7 makes the hand set identical on every run.
std::vector<SevenCardHand> random_hands(std::size_t count) {
  std::mt19937_64 rng(7);
  std::vector<int> deck(52);
  for (int i = 0; i < 52; ++i) deck[i] = i;
  std::vector<SevenCardHand> hands(count);
  for (SevenCardHand& hand : hands) {
    for (int i = 0; i < 7; ++i) {
      // A partial shuffle: each of the first seven slots swaps with a slot at or after it, so the
      // seven cards are distinct. The deck keeps its order from hand to hand.
      std::uniform_int_distribution<int> pick(i, 51);
      std::swap(deck[i], deck[pick(rng)]);
    }
    hand.hole = veltraxin::domain::make_combo(veltraxin::domain::card_from_index(deck[0]),
                                              veltraxin::domain::card_from_index(deck[1]));
    hand.mask = 0;
    // One bit per card index from 0 to 51.
    for (int i = 0; i < 7; ++i) hand.mask |= std::uint64_t{1} << deck[i];
    for (int i = 0; i < 5; ++i) hand.board[i] = veltraxin::domain::card_from_index(deck[2 + i]);
  }
  return hands;
}

const std::vector<SevenCardHand>& hands() {
  // 65536 hands, built on the first call. The size is a power of two, so `i & (size - 1)` wraps
  // the index without a modulo.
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
  // One evaluation per iteration, reported as evaluations per second.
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

void BM_TableMaskInline7(benchmark::State& state) {
  const auto& all = hands();
  const auto& table = veltraxin::domain::HandStrengthTable::get();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.strength_of_mask(all[i++ & (all.size() - 1)].mask));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableMaskInline7);

// The samplers' way: the board's key summed once, two hole cards added per hand.
void BM_TableBoardKeyPlusHole7(benchmark::State& state) {
  const auto& all = hands();
  const auto& table = veltraxin::domain::HandStrengthTable::get();
  struct Prepared {
    std::uint64_t board_key, board_mask;
    int first, second;
  };
  std::vector<Prepared> prepared;
  for (const SevenCardHand& hand : all) {
    const int first = veltraxin::domain::card_index(hand.hole.first);
    const int second = veltraxin::domain::card_index(hand.hole.second);
    // The seven-card mask with both hole bits cleared leaves the five board bits.
    const std::uint64_t board =
        hand.mask & ~(std::uint64_t{1} << first) & ~(std::uint64_t{1} << second);
    // The board key is computed outside the timed loop, as the samplers do once per board.
    prepared.push_back({table.mask_key(board), board, first, second});
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const Prepared& p = prepared[i++ & (prepared.size() - 1)];
    benchmark::DoNotOptimize(
        table.strength(p.board_key + table.card_key(p.first) + table.card_key(p.second),
                       p.board_mask | std::uint64_t{1} << p.first | std::uint64_t{1} << p.second));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableBoardKeyPlusHole7);

// The plain evaluator, as a baseline for the fast paths.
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
