/*
 * Computes Malmuth-Harville equities for at most kMaxExactPlayers players, each one a bit of a
 * 64-bit set mask. The fast route walks every subset in increasing mask order. It pushes the
 * probability of each finishing prefix to its one-player extensions and pays each player as that
 * player is placed. A memoized recursion over player, place and remaining set gives single finish
 * probabilities as its reference.
 */
#include "icm/exact_icm.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "icm/icm_input.h"

namespace veltraxin::icm {
namespace {

constexpr std::size_t kMaxSubsets = std::size_t{1} << kMaxExactPlayers;

// Clears the lowest set bit each step, so set 0b101 sums stacks[0] and stacks[2].
std::uint64_t chips_in(std::uint64_t set, std::span<const std::uint64_t> stacks) {
  std::uint64_t total = 0;
  for (std::uint64_t rest = set; rest != 0; rest &= rest - 1) {
    total += stacks[static_cast<std::size_t>(std::countr_zero(rest))];
  }
  return total;
}

double finish_probability(std::size_t player, std::size_t place, std::uint64_t remaining,
                          std::span<const std::uint64_t> stacks, FinishProbabilityMemo& memo) {
  const std::uint64_t player_bit = std::uint64_t{1} << player;
  if ((remaining & player_bit) == 0) return 0.0;
  const auto count = static_cast<std::size_t>(std::popcount(remaining));
  // Fewer players left than places to fill above this one: it cannot be reached.
  if (place == 0 || place > count) return 0.0;
  const FinishKey key{player, place, remaining};
  if (auto found = memo.find(key); found != memo.end()) return found->second;

  const std::uint64_t total = chips_in(remaining, stacks);
  double probability = 0.0;
  // When only empty stacks are left, each takes any open place with chance 1/count.
  if (total == 0) {
    probability = 1.0 / static_cast<double>(count);
  } else if (place == 1) {
    probability = static_cast<double>(stacks[player]) / static_cast<double>(total);
  } else {
    // Someone else takes the best open place; the player must then finish one
    // place higher among those left.
    for (std::uint64_t rest = remaining & ~player_bit; rest != 0; rest &= rest - 1) {
      const auto other = static_cast<std::size_t>(std::countr_zero(rest));
      const double share = static_cast<double>(stacks[other]) / static_cast<double>(total);
      // While chips remain, an empty stack never takes the best open place, so its branch adds
      // nothing and is skipped.
      if (share == 0.0) continue;
      probability +=
          share * finish_probability(player, place - 1, remaining & ~(std::uint64_t{1} << other),
                                     stacks, memo);
    }
  }
  memo.emplace(key, probability);
  return probability;
}

}  // namespace

std::size_t FinishKeyHash::operator()(const FinishKey& key) const noexcept {
  // Collisions only cost time, since lookups still compare all three fields.
  std::uint64_t h = key.remaining * 0x9E3779B97F4A7C15ULL;
  h ^= (static_cast<std::uint64_t>(key.player) << 8 | key.place) + 0x7F4A7C15ULL + (h << 6) +
       (h >> 2);
  return static_cast<std::size_t>(h);
}

double icm_finish_probability(std::size_t player, std::size_t place, std::uint64_t remaining,
                              std::span<const std::uint64_t> stacks, FinishProbabilityMemo& memo) {
  // Too many stacks is treated as misuse here and thrown, where the equity functions return an
  // error.
  if (stacks.size() > kMaxExactPlayers) {
    throw InvariantError("icm_finish_probability serves at most " +
                         std::to_string(kMaxExactPlayers) + " players");
  }
  if (player >= stacks.size()) return 0.0;
  // Bits beyond the stacks are dropped: three stacks with remaining 0b1111 give 0b111.
  remaining &= (std::uint64_t{1} << stacks.size()) - 1;
  return finish_probability(player, place, remaining, stacks, memo);
}

Status icm_equities_exact_into(std::span<const std::uint64_t> stacks,
                               std::span<const double> payouts, std::span<double> equities) {
  // A wrong slot count throws as misuse, while too many players is a returned input error.
  if (equities.size() != stacks.size()) {
    throw InvariantError("icm_equities_exact_into needs one equity slot per stack");
  }
  const std::size_t players = stacks.size();
  if (players > kMaxExactPlayers) {
    return make_error("The exact ICM method supports at most " + std::to_string(kMaxExactPlayers) +
                      " players, got " + std::to_string(players));
  }
  VX_CHECK(check_icm_input(stacks, payouts));
  std::fill(equities.begin(), equities.end(), 0.0);
  // Places beyond the players pay nothing here: three players with five payouts fill three places.
  const std::size_t paid_places = std::min(players, payouts.size());
  if (paid_places == 0) return {};

  // placed[S]: probability that the players of S, and only they, took the
  // first |S| places. Every S is complete before any superset of it is
  // visited, because adding a player makes the index larger.
  const std::uint64_t everyone = (std::uint64_t{1} << players) - 1;
  std::array<double, kMaxSubsets> placed{};
  std::array<std::uint64_t, kMaxSubsets> chips{};
  for (std::uint64_t set = 1; set <= everyone; ++set) {
    const auto lowest = static_cast<std::size_t>(std::countr_zero(set));
    // Each subset's chips are those of the set without its lowest bit plus that player's stack:
    // chips[0b110] = chips[0b100] + stacks[1].
    chips[set] = chips[set & (set - 1)] + stacks[lowest];
  }
  placed[0] = 1.0;
  for (std::uint64_t set = 0; set <= everyone; ++set) {
    const auto taken = static_cast<std::size_t>(std::popcount(set));
    // taken indexes the payouts below, so sets that have filled every paid place stop here.
    if (taken >= paid_places || placed[set] == 0.0) continue;
    const std::uint64_t left = everyone & ~set;
    const std::uint64_t chips_left = chips[left];
    const double uniform_share = 1.0 / static_cast<double>(players - taken);
    for (std::uint64_t rest = left; rest != 0; rest &= rest - 1) {
      const auto player = static_cast<std::size_t>(std::countr_zero(rest));
      const double share =
          chips_left == 0 ? uniform_share
                          : static_cast<double>(stacks[player]) / static_cast<double>(chips_left);
      // Zero-chip players are skipped as in the recursion; when chips_left is zero the uniform
      // share applies instead.
      if (share == 0.0) continue;
      const double reach = placed[set] * share;
      equities[player] += reach * payouts[taken];
      // For stacks 3 and 1 with payouts 10 and 5, the empty set gives 7.5 and 2.5 and places 0.75
      // and 0.25; then each takes second place for 3.75 and 1.25, ending at 8.75 and 6.25.
      placed[set | (std::uint64_t{1} << player)] += reach;
    }
  }
  return {};
}

Result<std::vector<double>> icm_equities_exact(std::span<const std::uint64_t> stacks,
                                               std::span<const double> payouts) {
  std::vector<double> equities(stacks.size(), 0.0);
  VX_CHECK(icm_equities_exact_into(stacks, payouts, equities));
  return equities;
}

}  // namespace veltraxin::icm
