#pragma once
// Small stored-hand records for the opponent tests, written out field by
// field: a few seats, their preflop and postflop lines, and what was shown.

#include <string>
#include <utility>
#include <vector>

#include "hand_history/imported_hand.h"
#include "persistence/stored_timestamp.h"

namespace veltraxin::testing {

using hand_history::ActionStreet;
using hand_history::ImportedAction;
using hand_history::ImportedHand;

inline ImportedAction act(std::string player, std::string verb) {
  ImportedAction action;
  action.player_name = std::move(player);
  action.action = std::move(verb);
  action.raw = action.player_name + ": " + action.action;
  return action;
}

// "Hero:raise" -> the action; a list of them for one street.
inline std::vector<ImportedAction> line(std::initializer_list<std::pair<const char*, const char*>> actions) {
  std::vector<ImportedAction> out;
  for (const auto& [player, verb] : actions) out.push_back(act(player, verb));
  return out;
}

struct HandSketch {
  std::string hand_id = "1";
  std::string date = "2024-03-01T12:00:00Z";
  std::string hero = "Hero";
  std::vector<std::string> hero_cards;
  std::vector<std::pair<std::string, std::string>> seats;  // name, position
  std::vector<std::pair<std::string, double>> stacks;
  double big_blind = 0.02;
  std::vector<ImportedAction> preflop;
  std::vector<std::pair<ActionStreet, std::vector<ImportedAction>>> later_streets;
  std::vector<std::pair<std::string, std::vector<std::string>>> shown;
  bool preflop_entry = true;
};

inline ImportedHand make_hand(const HandSketch& s) {
  ImportedHand hand;
  hand.id = "id-" + s.hand_id;
  hand.room = hand_history::PokerRoom::PokerStars;
  hand.hand_id = s.hand_id;
  hand.hero_name = s.hero;
  hand.game_type = hand_history::ImportedGameType::Cash;
  hand.stakes = "$0.01/$0.02";
  hand.date = *persistence::parse_rfc3339(s.date);
  hand.hero_cards = s.hero_cards;
  std::uint8_t seat = 1;
  for (const auto& [name, position] : s.seats) {
    hand.players.push_back({seat++, name});
    if (!position.empty()) hand.positions.push_back({name, position});
  }
  hand.blinds.small_blind = s.big_blind / 2;
  hand.blinds.big_blind = s.big_blind;
  for (const auto& [name, amount] : s.stacks) hand.stacks.push_back({name, amount});
  if (s.preflop_entry) hand.actions_by_street.push_back({ActionStreet::Preflop, s.preflop});
  for (const auto& [street, actions] : s.later_streets) {
    hand.actions_by_street.push_back({street, actions});
  }
  if (!s.shown.empty()) {
    hand.showdown.emplace();
    for (const auto& [name, cards] : s.shown) hand.showdown->shown_hole_cards.push_back({name, cards});
  }
  hand.raw_text = "PokerStars Hand #" + s.hand_id;
  hand.parser_version = "pokerstars-txt/v2";
  return hand;
}

// PokerStars cash hand #100: Hero (AhKd) on the button raises to $0.06 and
// Villain in the big blind calls; on 2c 7h Ts Hero bets and Villain calls;
// the turn is checked through; Villain bets the river and Hero folds.
inline ImportedHand fixture_hand_100() {
  HandSketch s;
  s.hand_id = "100";
  s.date = "2024-03-01T20:15:00Z";
  s.hero_cards = {"Ah", "Kd"};
  s.seats = {{"Hero", "BTN"}, {"Villain", "BB"}};
  s.stacks = {{"Hero", 2.0}, {"Villain", 2.0}};
  s.preflop = line({{"Hero", "raise"}, {"Villain", "call"}});
  s.later_streets = {
      {ActionStreet::Flop, line({{"Villain", "check"}, {"Hero", "bet"}, {"Villain", "call"}})},
      {ActionStreet::Turn, line({{"Villain", "check"}, {"Hero", "check"}})},
      {ActionStreet::River, line({{"Villain", "bet"}, {"Hero", "fold"}})},
  };
  ImportedHand hand = make_hand(s);
  hand.board = {"2c", "7h", "Ts", "3d", "9c"};
  return hand;
}

}  // namespace veltraxin::testing
