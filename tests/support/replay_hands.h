#pragma once
// Small imported hands built field by field, for the replay, spot and
// decision tests: only what the replay reads is filled in.

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hand_history/imported_hand.h"

namespace veltraxin::testing {

inline hand_history::ImportedAction act(std::string player, std::string verb,
                                        std::optional<double> amount = std::nullopt,
                                        std::optional<double> total = std::nullopt) {
  return hand_history::ImportedAction{std::move(player), std::move(verb), amount, total,
                                      "raw line"};
}

// A hand with these starting stacks, the hero named "Hero", blinds 0.5/1
// (not posted unless `raw_text` says so).
inline hand_history::ImportedHand replay_hand(
    std::initializer_list<std::pair<const char*, double>> stacks) {
  hand_history::ImportedHand hand;
  hand.id = "hand-1";
  hand.hand_id = "42";
  hand.hero_name = "Hero";
  hand.room = hand_history::PokerRoom::PokerStars;
  hand.game_type = hand_history::ImportedGameType::Cash;
  hand.blinds = {0.5, 1.0, std::nullopt};
  for (const auto& [name, amount] : stacks) {
    hand.stacks.push_back(hand_history::ImportedStack{name, amount});
  }
  hand.board = {"2c", "7h", "Ts", "3d", "9s"};
  return hand;
}

inline void add_street(hand_history::ImportedHand& hand, hand_history::ActionStreet street,
                       std::vector<hand_history::ImportedAction> actions) {
  hand.actions_by_street.push_back({street, std::move(actions)});
}

}  // namespace veltraxin::testing
