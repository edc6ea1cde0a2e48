#pragma once
// What the player cannot see at the table, estimated from the hands of the
// same tournament imported so far: how many players sit at the hero's table
// in the latest hand, the average stack of the players last seen at other
// tables, and the bounty last seen on each player.
//
// Only hands of the half hour up to the reference time count, and each
// player's latest observation wins: a stack seen an hour ago says little
// about the field now. Among hands of the same instant the one listed first
// (the more recently stored) wins.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "hand_history/imported_hand.h"
#include "json/record.h"
#include "tournament/state_confidence.h"

namespace veltraxin::tournament {

// Hands older than this before the reference time are not looked at.
inline constexpr std::chrono::seconds kObservationWindow{1800};

// From this many players seen at other tables, their average is `inferred`;
// fewer make it `stale`.
inline constexpr std::size_t kInferredOutsideStacks = 5;

struct InferredTournamentState {
  std::optional<std::uint32_t> players_remaining;
  StateConfidence players_remaining_confidence = StateConfidence::Unknown;
  std::optional<std::uint64_t> avg_stack_outside_table;
  StateConfidence avg_stack_confidence = StateConfidence::Unknown;
  std::vector<hand_history::ImportedBounty> bounties_observed;  // by player name

  bool operator==(const InferredTournamentState&) const = default;
};

// The inference over hands listed newest first, none later than `reference`.
InferredTournamentState infer_tournament_state_from_hands(
    const std::vector<hand_history::ImportedHand>& hands, std::string_view hero_name,
    Timestamp reference);

// Keeps, in their order, the hands not played after `reference`.
void retain_hands_up_to(std::vector<hand_history::ImportedHand>& hands, Timestamp reference);

}  // namespace veltraxin::tournament

template <>
struct veltraxin::json::RecordForm<veltraxin::tournament::InferredTournamentState> {
  using S = tournament::InferredTournamentState;
  static constexpr std::string_view name = "InferredTournamentState";
  static constexpr auto fields = std::make_tuple(
      json::optional("players_remaining", &S::players_remaining),
      json::required("players_remaining_confidence", &S::players_remaining_confidence),
      json::optional("avg_stack_outside_table", &S::avg_stack_outside_table),
      json::required("avg_stack_confidence", &S::avg_stack_confidence),
      json::required("bounties_observed", &S::bounties_observed));
};
