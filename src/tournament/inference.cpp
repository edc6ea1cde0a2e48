#include "tournament/inference.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace veltraxin::tournament {

namespace {

using hand_history::ImportedBounty;
using hand_history::ImportedHand;

// A player's latest stack, and the table of the hand it was seen in.
struct StackObservation {
  std::int64_t stack = 0;
  Timestamp date{};
  std::optional<std::string> table_name;
};

// A player's latest bounty.
struct BountyObservation {
  double amount = 0.0;
  Timestamp date{};
};

// Keyed by the player's exact name; the map's order is the byte order the
// bounty list is answered in.
using StackRecords = std::map<std::string, StackObservation, std::less<>>;
using BountyRecords = std::map<std::string, BountyObservation, std::less<>>;

// Chips of a hand-history stack: whole, never negative, within 64 bits. A
// stack that is no number at all counts as nothing rather than as a wild
// figure in the average.
std::int64_t whole_chips(double amount) {
  if (!std::isfinite(amount) || amount <= 0.0) return 0;
  const double rounded = std::round(amount);
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (rounded >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(rounded);
}

// Creates or replaces the player's record unless it already holds a hand of
// the same or a later date.
template <class Records, class Observation>
void observe(Records& records, const std::string& player, Observation observation) {
  auto it = records.find(player);
  if (it == records.end()) {
    records.emplace(player, std::move(observation));
  } else if (it->second.date < observation.date) {
    it->second = std::move(observation);
  }
}

Timestamp window_start(Timestamp reference) {
  // A reference within the window of the earliest representable instant
  // (no RFC 3339 text reaches it) keeps every hand.
  if (reference < Timestamp::min() + kObservationWindow) return Timestamp::min();
  return reference - kObservationWindow;
}

std::vector<std::int64_t> collect_opponent_stacks(const StackRecords& stacks,
                                                  std::string_view hero_name,
                                                  const std::optional<std::string>& current_table) {
  std::vector<std::int64_t> opponents;
  for (const auto& [player, seen] : stacks) {
    if (player == hero_name || seen.table_name == current_table) continue;
    opponents.push_back(seen.stack);
  }
  return opponents;
}

std::vector<ImportedBounty> collect_observed_bounties(const BountyRecords& bounties) {
  std::vector<ImportedBounty> observed;
  observed.reserve(bounties.size());
  for (const auto& [player, seen] : bounties) observed.push_back({player, seen.amount});
  return observed;
}

void estimate_outside_average(const std::vector<std::int64_t>& stacks,
                              InferredTournamentState& state) {
  if (stacks.empty()) return;
  __int128 total = 0;
  for (std::int64_t stack : stacks) total += stack;
  const __int128 average = std::max<__int128>(total / static_cast<__int128>(stacks.size()), 0);
  state.avg_stack_outside_table = static_cast<std::uint64_t>(average);
  state.avg_stack_confidence =
      stacks.size() >= kInferredOutsideStacks ? StateConfidence::Inferred : StateConfidence::Stale;
}

}  // namespace

void retain_hands_up_to(std::vector<ImportedHand>& hands, Timestamp reference) {
  std::erase_if(hands, [&](const ImportedHand& hand) { return hand.date > reference; });
}

InferredTournamentState infer_tournament_state_from_hands(const std::vector<ImportedHand>& hands,
                                                          std::string_view hero_name,
                                                          Timestamp reference) {
  InferredTournamentState state;
  const Timestamp cutoff = window_start(reference);
  std::vector<const ImportedHand*> window;
  for (const ImportedHand& hand : hands) {
    if (hand.date >= cutoff) window.push_back(&hand);
  }
  if (window.empty()) return state;

  // The first of the latest, so that equal dates keep list order.
  const ImportedHand* latest = window.front();
  for (const ImportedHand* hand : window) {
    if (hand->date > latest->date) latest = hand;
  }
  if (!latest->players.empty()) {
    state.players_remaining = static_cast<std::uint32_t>(
        std::min<std::size_t>(latest->players.size(), std::numeric_limits<std::uint32_t>::max()));
    state.players_remaining_confidence = StateConfidence::Inferred;
  }

  StackRecords stacks;
  BountyRecords bounties;
  for (const ImportedHand* hand : window) {
    for (const auto& seen : hand->stacks) {
      observe(stacks, seen.player_name,
              StackObservation{whole_chips(seen.amount), hand->date, hand->table_name});
    }
    for (const auto& seen : hand->bounties) {
      observe(bounties, seen.player_name, BountyObservation{seen.amount, hand->date});
    }
  }
  estimate_outside_average(collect_opponent_stacks(stacks, hero_name, latest->table_name), state);
  state.bounties_observed = collect_observed_bounties(bounties);
  return state;
}

}  // namespace veltraxin::tournament
