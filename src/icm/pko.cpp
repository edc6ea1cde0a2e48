/*
 * Prices a progressive-knockout call as ICM equity plus immediate bounty cash plus simulated
 * future bounty cash. evaluate_pko_decision skips degenerate inputs, builds the win, lose and fold
 * stacks, takes their ICM equities, then, when any bounty is positive, asks
 * future_bounty_value_cached for the hero's later bounty cash after a win and after a fold. The
 * cache keys on the exact bits of every input; on a miss simulate_future_bounty_value averages
 * bounty_cash_in_chunk over seeded chunks.
 */
#include "icm/pko.h"

#include <algorithm>
#include <bit>

#include "icm/all_in_stacks.h"
#include "icm/chip_lottery.h"
#include "icm/chunked_simulation.h"
#include "icm/icm_equities.h"
#include "icm/simulation_cache.h"

namespace veltraxin::icm {
namespace {

constexpr std::uint32_t kIterationsPerChunk = 64;

// Bounties and the share are compared bit for bit: equal questions, equal keys.
struct FutureBountyKey {
  std::vector<std::uint64_t> stacks;
  // Raw bit patterns, so -0.0 and 0.0, or two NaNs with different payloads, give different keys
  // and equality stays exact.
  std::vector<std::uint64_t> bounty_bits;
  std::size_t hero_index = 0;
  // Clamped before keying, so shares of 1.5 and 1.0 land on one entry, matching the simulation,
  // which clamps them alike.
  std::uint64_t share_bits = 0;  // of the share clamped to 0..1
  std::uint32_t iterations = 0;
  std::uint64_t seed = 0;

  bool operator==(const FutureBountyKey&) const = default;
};

struct FutureBountyKeyHash {
  std::size_t operator()(const FutureBountyKey& key) const noexcept {
    std::uint64_t hash = key.stacks.size();
    for (std::uint64_t stack : key.stacks) hash = hash_mix(hash, stack);
    for (std::uint64_t bits : key.bounty_bits) hash = hash_mix(hash, bits);
    hash = hash_mix(hash, key.hero_index);
    hash = hash_mix(hash, key.share_bits);
    hash = hash_mix(hash, key.iterations);
    return static_cast<std::size_t>(hash_mix(hash, key.seed));
  }
};

SimulationCache<FutureBountyKey, FutureBountyKeyHash>& future_bounty_cache() {
  static SimulationCache<FutureBountyKey, FutureBountyKeyHash> cache;
  return cache;
}

PkoDecisionResult skipped(const PkoDecisionInput& input, std::string_view reason) {
  return skipped_decision<PkoDecisionResult>(input, reason);
}

// The hero's bounty cash over the iterations of one chunk. Busted players'
// chips leave the draw with them; the eliminator's stack does not grow, so
// the order of busts follows the stacks of the moment of the decision.
double bounty_cash_in_chunk(const ChipLottery& full, std::span<const double> start_bounties,
                            std::size_t hero, double share, std::mt19937_64& generator,
                            std::uint32_t iterations) {
  ChipLottery lottery = full;
  std::vector<double> bounties(start_bounties.begin(), start_bounties.end());
  double cash = 0.0;
  for (std::uint32_t i = 0; i < iterations; ++i) {
    // Every iteration restarts from the decision-time stacks and bounties, reusing the copies made
    // before the loop.
    lottery.reset_to(full);
    std::copy(start_bounties.begin(), start_bounties.end(), bounties.begin());
    while (lottery.remaining_chips() != 0) {
      const std::size_t busted =
          lottery.holder_of(draw_below(generator, lottery.remaining_chips()));
      // The hero's own bust ends the iteration, so no bounty he would have taken afterwards is
      // counted.
      if (busted == hero) break;
      lottery.remove(busted);
      // The bust left no chips on the table, so no eliminator can be drawn.
      if (lottery.remaining_chips() == 0) break;
      const std::size_t eliminator =
          lottery.holder_of(draw_below(generator, lottery.remaining_chips()));
      // Only the immediate share reaches the hero as cash; the rest grows the eliminator's bounty,
      // so when the hero eliminates he only raises the bounty on his own head, which this
      // simulation never pays out.
      if (eliminator == hero) cash += share * bounties[busted];
      bounties[eliminator] += (1.0 - share) * bounties[busted];
      bounties[busted] = 0.0;
    }
  }
  return cash;
}

bool some_bounty_positive(std::span<const double> bounties) {
  return std::any_of(bounties.begin(), bounties.end(), [](double b) { return b > 0.0; });
}

}  // namespace

Result<double> simulate_future_bounty_value(std::span<const std::uint64_t> stacks,
                                            std::span<const double> bounties,
                                            std::size_t hero_index, double immediate_share,
                                            std::uint32_t iterations, std::uint64_t seed) {
  // Validates the stacks alone; the empty payout list passes the finiteness check trivially.
  VX_CHECK(check_icm_input(stacks, {}));
  // These cases return 0 before any chunk runs, and through future_bounty_value_cached that 0 is
  // cached like any simulated result.
  if (bounties.size() != stacks.size() || hero_index >= stacks.size() || iterations == 0) {
    return 0.0;
  }
  const double share = clamp_unit(immediate_share);
  const ChipLottery full(stacks);
  const double cash = sum_over_chunks(
      iterations, kIterationsPerChunk, seed, [&](std::mt19937_64& generator, std::uint32_t count) {
        return bounty_cash_in_chunk(full, bounties, hero_index, share, generator, count);
      });
  // Total cash over all chunks divided by the iteration count gives the expected bounty cash of
  // one iteration.
  return cash / static_cast<double>(iterations);
}

Result<double> future_bounty_value_cached(std::span<const std::uint64_t> stacks,
                                          std::span<const double> bounties, std::size_t hero_index,
                                          double immediate_share, std::uint32_t iterations,
                                          std::uint64_t seed) {
  FutureBountyKey key{{stacks.begin(), stacks.end()},
                      {},
                      hero_index,
                      std::bit_cast<std::uint64_t>(clamp_unit(immediate_share)),
                      iterations,
                      seed};
  key.bounty_bits.reserve(bounties.size());
  for (double bounty : bounties) key.bounty_bits.push_back(std::bit_cast<std::uint64_t>(bounty));
  auto& cache = future_bounty_cache();
  // A hit returns without simulating; a failed simulation below returns before anything is stored.
  if (std::optional<double> known = cache.find(key)) return *known;
  // The simulation gets the share as given and clamps it itself.
  VX_TRY(const double value, simulate_future_bounty_value(stacks, bounties, hero_index,
                                                          immediate_share, iterations, seed));
  cache.store(std::move(key), value);
  return value;
}

std::size_t future_bounty_cache_size() {
  return future_bounty_cache().size();
}

Result<PkoDecisionResult> analyze_pko_decision(const PkoDecisionInput& input) {
  return evaluate_pko_decision(input);
}

Result<PkoDecisionResult> evaluate_pko_decision(const PkoDecisionInput& input) {
  const auto& stacks = input.icm_input.stacks;
  const auto& payouts = input.icm_input.payouts;
  const auto& bounties = input.bounty_info.bounties;
  const std::size_t h = input.hero_index;
  const std::size_t v = input.villain_index;
  // Caught before any indexing: the skip reason covers hero equal to villain, an index out of
  // range, or a zero stack.
  if (all_in_degenerate(stacks, h, v, input.hero_stack_at_risk)) {
    return skipped(input, kDegeneratePkoReason);
  }
  // An empty bounty list is allowed and prices as plain ICM; only a list of the wrong length is
  // skipped.
  if (!bounties.empty() && bounties.size() != stacks.size()) {
    return skipped(input, kBountyLengthReason);
  }

  // The hero cannot risk more than he has: a stack of 800 with 1,200 at risk calls 800.
  const std::uint64_t called = std::min(stacks[h], input.hero_stack_at_risk);
  VX_TRY(const AllInStacks outcomes,
         bust_all_in_stacks(stacks, h, v, input.pot_before_action, called));
  VX_TRY(const AllInEquities equities, all_in_equities(outcomes, payouts, h));
  const double win = equities.win;
  const double lose = equities.lose;
  const double fold = equities.fold;

  const double e = clamp_unit(input.hero_equity_vs_villain_range);
  const double share = input.bounty_info.immediate_share;  // unclamped here
  // A negative villain bounty counts as none.
  const double villain_bounty = bounties.empty() ? 0.0 : std::max(bounties[v], 0.0);

  double future_after_win = 0.0;
  double future_after_fold = 0.0;
  // With no positive bounty both future values stay 0 and no simulation runs.
  if (some_bounty_positive(bounties)) {
    // Busting the villain takes his bounty off the table and grows the hero's.
    std::vector<double> after_win(bounties.begin(), bounties.end());
    // E.g. hero bounty 10, villain bounty 20, share 0.5: the hero's bounty becomes 10 + 0.5 x 20 =
    // 20, and the busted villain's becomes 0.
    after_win[h] = std::max(after_win[h], 0.0) + std::max(1.0 - share, 0.0) * villain_bounty;
    after_win[v] = 0.0;
    VX_TRY(future_after_win,
           future_bounty_value_cached(outcomes.win, after_win, h, share, kFutureBountyIterations,
                                      kFutureBountySeed));
    VX_TRY(future_after_fold,
           future_bounty_value_cached(outcomes.fold, bounties, h, share, kFutureBountyIterations,
                                      kFutureBountySeed));
  }

  PkoDecisionResult result;
  // Immediate cash arrives only when the call wins, hence the weight e.
  result.bounty_value_immediate = e * share * villain_bounty;
  result.ev_call_icm_only = (1.0 - e) * lose + e * win;
  // Future bounty after a win is weighted by e too; a lost call adds no future bounty term.
  result.bounty_value_future_head = e * future_after_win;
  result.bounty_value_total = result.bounty_value_future_head + result.bounty_value_immediate;
  result.ev_call_total = result.ev_call_icm_only + result.bounty_value_total;
  result.ev_fold_icm = fold;
  result.ev_fold_future_bounty = future_after_fold;
  result.delta_ev = result.ev_call_total - fold - future_after_fold;

  const auto pot = static_cast<double>(input.pot_before_action);
  const auto d = static_cast<double>(called);
  // Chip-EV break-even: calling 300 into a pot of 600 needs 300 / 900 = 1/3.
  result.equity_needed_chipev = d / (pot + d);
  result.equity_needed_icm = break_even_equity(fold, win, lose, result.equity_needed_chipev);
  // Calling and winning is worth the ICM swing plus both bounty terms.
  const double swing = future_after_win + villain_bounty * share + win - lose;
  // A near-zero swing would blow up the division, so the ICM figure stands in; otherwise this
  // solves lose + e x swing = fold + future_after_fold for e, clamped to 0..1.
  result.equity_needed_pko = std::abs(swing) < kBreakEvenEpsilon
                                 ? result.equity_needed_icm
                                 : clamp_unit((fold + future_after_fold - lose) / swing);
  // Positive when the bounty terms raise the equity the call needs above the ICM figure, negative
  // when they lower it.
  result.bounty_premium = result.equity_needed_pko - result.equity_needed_icm;
  result.delta_ev_margin = decision_margin(result.delta_ev, input.confidence);
  result.hero_equity = e;
  result.confidence = input.confidence;
  result.verdict = result.delta_ev > 0.0 ? DecisionVerdict::call : DecisionVerdict::fold;
  return result;
}

}  // namespace veltraxin::icm
