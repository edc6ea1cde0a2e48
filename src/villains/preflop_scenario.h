#pragma once
// How a player entered the pot preflop, read from the order of the preflop
// actions alone: how many raises he faced, whether someone called in between,
// and what he did with his first action (and, after an open, his second).
// Names and action words are compared exactly; "Raise" is no action kind.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "hand_history/imported_hand.h"
#include "villains/villain_matrix.h"

namespace veltraxin::villains {

enum class ActionKind : std::uint8_t { Fold, Check, Call, Bet, Raise };

// "fold", "check", "call", "bet", "raise"; any other text has no kind.
std::optional<ActionKind> parse_action_kind(std::string_view action);

// The actions of a hand's first street entry of `street`; empty when it has none.
std::span<const hand_history::ImportedAction> street_actions(const hand_history::ImportedHand& hand,
                                                             hand_history::ActionStreet street);

// None when the player did not act preflop or his first action has no kind.
std::optional<PreflopScenario> classify_preflop_scenario(
    std::span<const hand_history::ImportedAction> preflop, std::string_view player);

}  // namespace veltraxin::villains
