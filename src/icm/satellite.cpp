/*
 * Prices a satellite call by sampling how often the hero finishes inside the paid seats.
 * analyze_satellite_decision builds the fold, win and lose stack lists with bust_all_in_stacks and
 * asks satellite_qualification_cached for each of them. That function looks up a process-wide
 * SimulationCache and, on a miss, runs simulate_satellite_qualification, then stores the figure.
 * The simulation splits its iterations into fixed chunks, counts the walks in which the hero takes
 * a seat, and divides the total by the iteration count.
 */
#include "icm/satellite.h"

#include <algorithm>
#include <vector>

#include "icm/all_in_stacks.h"
#include "icm/chip_lottery.h"
#include "icm/chunked_simulation.h"
#include "icm/simulation_cache.h"

namespace veltraxin::icm {
namespace {

// Small enough that a 9-player question spreads over every core.
constexpr std::uint32_t kIterationsPerChunk = 2'048;

// Every input that changes the simulated figure is part of the key, so equal keys always give the
// same probability and a cached value can replace a run.
struct SatelliteKey {
  std::vector<std::uint64_t> stacks;
  std::size_t hero_index = 0;
  std::size_t seats_paid = 0;
  std::uint32_t iterations = 0;
  std::uint64_t seed = 0;

  bool operator==(const SatelliteKey&) const = default;
};

struct SatelliteKeyHash {
  std::size_t operator()(const SatelliteKey& key) const noexcept {
    // Starting from the list length keeps stack lists of different lengths apart before their
    // words are mixed in.
    std::uint64_t hash = key.stacks.size();
    for (std::uint64_t stack : key.stacks) hash = hash_mix(hash, stack);
    hash = hash_mix(hash, key.hero_index);
    hash = hash_mix(hash, key.seats_paid);
    hash = hash_mix(hash, key.iterations);
    return static_cast<std::size_t>(hash_mix(hash, key.seed));
  }
};

// The function-local static is built on first use and shared by all callers; the cache's own mutex
// guards it.
SimulationCache<SatelliteKey, SatelliteKeyHash>& satellite_cache() {
  static SimulationCache<SatelliteKey, SatelliteKeyHash> cache;
  return cache;
}

// A skipped result still reports the threshold, like a decided one.
SatelliteDecisionResult skipped(const SatelliteInput& input, std::string_view reason) {
  auto result = skipped_decision<SatelliteDecisionResult>(input, reason);
  result.safe_threshold = kSafeThreshold;
  return result;
}

// Iterations of one chunk in which the hero took a seat.
double qualified_in_chunk(const ChipLottery& full, std::size_t hero, std::size_t seats_paid,
                          std::mt19937_64& generator, std::uint32_t iterations) {
  // One working copy is reset to the full table on each iteration, because a walk removes placed
  // players from it.
  ChipLottery lottery = full;
  std::uint32_t qualified = 0;
  for (std::uint32_t i = 0; i < iterations; ++i) {
    lottery.reset_to(full);
    // Each seat removes a player, so the walk ends with the chips even when
    // more seats than players are paid.
    for (std::size_t seat = 0; seat < seats_paid && lottery.remaining_chips() != 0; ++seat) {
      // A chip drawn uniformly below the remaining total picks its holder, so each player takes
      // the place in proportion to his chips; with stacks {3000, 1000}, player 0 gets the first
      // seat 3 times in 4.
      const std::size_t placed =
          lottery.holder_of(draw_below(generator, lottery.remaining_chips()));
      if (placed == hero) {
        ++qualified;
        break;
      }
      lottery.remove(placed);
    }
  }
  return static_cast<double>(qualified);
}

}  // namespace

Result<double> simulate_satellite_qualification(std::span<const std::uint64_t> stacks,
                                                std::size_t hero_index, std::size_t seats_paid,
                                                std::uint32_t iterations, std::uint64_t seed) {
  VX_CHECK(check_icm_input(stacks, {}));
  if (seats_paid == 0 || hero_index >= stacks.size() || iterations == 0) return 0.0;
  // A busted hero wins nothing, however many seats are paid; anyone else with
  // chips is sure of a seat when there are seats for all of them.
  if (stacks[hero_index] == 0) return 0.0;
  const auto with_chips = static_cast<std::size_t>(
      std::count_if(stacks.begin(), stacks.end(), [](std::uint64_t stack) { return stack != 0; }));
  // With stacks {5000, 0, 2000} and 2 seats, with_chips is 2, so the result is 1.0 without
  // simulating.
  if (seats_paid >= with_chips) return 1.0;

  const ChipLottery full(stacks);
  // Each chunk gets its own generator, seeded from `seed` and the chunk number, so the sum does
  // not depend on how the chunks are spread over threads.
  const double qualified = sum_over_chunks(
      iterations, kIterationsPerChunk, seed, [&](std::mt19937_64& generator, std::uint32_t count) {
        return qualified_in_chunk(full, hero_index, seats_paid, generator, count);
      });
  return qualified / static_cast<double>(iterations);
}

Result<double> satellite_qualification_cached(std::span<const std::uint64_t> stacks,
                                              std::size_t hero_index, std::size_t seats_paid,
                                              std::uint32_t iterations, std::uint64_t seed) {
  SatelliteKey key{{stacks.begin(), stacks.end()}, hero_index, seats_paid, iterations, seed};
  auto& cache = satellite_cache();
  if (std::optional<double> known = cache.find(key)) return *known;
  VX_TRY(const double probability,
         simulate_satellite_qualification(stacks, hero_index, seats_paid, iterations, seed));
  // A failed simulation never reaches this line, because VX_TRY returns first, so errors are not
  // cached.
  cache.store(std::move(key), probability);
  return probability;
}

std::size_t satellite_cache_size() {
  return satellite_cache().size();
}

Result<SatelliteDecisionResult> analyze_satellite_decision(const SatelliteInput& input) {
  const auto& stacks = input.icm_input.stacks;
  const std::size_t h = input.hero_index;
  const std::size_t v = input.villain_index;
  if (all_in_degenerate(stacks, h, v, input.hero_stack_at_risk) || input.seats_paid == 0) {
    return skipped(input, kDegenerateSatelliteReason);
  }
  // The negated comparison also rejects NaN.
  if (!(input.seat_value > 0.0)) return skipped(input, kSeatValueReason);

  // The hero cannot lose more than he holds: with a stack of 800 and 1200 at risk, 800 is called.
  const std::uint64_t called = std::min(stacks[h], input.hero_stack_at_risk);
  VX_TRY(const AllInStacks outcomes,
         bust_all_in_stacks(stacks, h, v, input.pot_before_action, called));
  const auto qualification = [&](const std::vector<std::uint64_t>& after) {
    return satellite_qualification_cached(after, h, input.seats_paid, kSatelliteIterations,
                                          kSatelliteSeed);
  };
  SatelliteDecisionResult result;
  VX_TRY(result.qual_prob_fold, qualification(outcomes.fold));
  VX_TRY(result.qual_prob_call_win, qualification(outcomes.win));
  VX_TRY(result.qual_prob_call_lose, qualification(outcomes.lose));

  const double e = clamp_unit(input.hero_equity_vs_villain_range);
  const double seat = input.seat_value;
  result.ev_fold = seat * result.qual_prob_fold;
  // With e = 0.4, a lose probability of 0.5, a win probability of 0.9 and a seat value of 100, the
  // call is worth 30 + 36 = 66.
  result.ev_call =
      (1.0 - e) * result.qual_prob_call_lose * seat + result.qual_prob_call_win * e * seat;
  result.delta_ev = result.ev_call - result.ev_fold;
  result.delta_ev_margin = decision_margin(result.delta_ev, input.confidence);
  result.is_safe = result.qual_prob_fold >= kSafeThreshold;
  result.safe_threshold = kSafeThreshold;
  result.hero_equity = e;
  result.confidence = input.confidence;
  // A hero at or above the safe threshold folds whatever the call is worth, and a tie in EV also
  // folds.
  result.verdict =
      result.is_safe || result.delta_ev <= 0.0 ? DecisionVerdict::fold : DecisionVerdict::call;
  return result;
}

}  // namespace veltraxin::icm
