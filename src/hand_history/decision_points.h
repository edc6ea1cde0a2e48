#pragma once
// The hero's postflop decisions of a stored hand, each turned into a heads-up
// solver spot where one can be made, and the two questions the hand list asks
// of every stored hand: can its decisions be compared with solved strategies,
// and does it hold a preflop all-in of the hero that the push/fold tools can
// judge. Preflop decisions are never points: the postflop solver has no
// preflop tree, and preflop all-ins belong to the push/fold tools.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "core/result.h"
#include "domain/spot.h"
#include "hand_history/imported_hand.h"
#include "hand_history/replay.h"
#include "hand_history/spot_from_step.h"
#include "json/record.h"

namespace veltraxin::hand_history {

struct DecisionPoint {
  std::uint64_t decision_index = 0;  // counts points only, never skipped decisions
  ActionStreet street = ActionStreet::Preflop;
  std::uint64_t step_index = 0;  // the replay step that shows the hero's action
  ImportedAction hero_action;
  std::vector<std::string> hero_cards;
  domain::SpotConfig spot;  // the table just before the hero acted
  std::optional<std::string> hero_position;
  std::optional<std::string> villain_position;
  double stack_bb = 0.0;
  // How the street went up to the decision, for the tree that reaches the
  // node the hero faced. Derived from the hand on every scan and never
  // stored, so a point read back from a stored result has none, and
  // equality is that of the stored fields.
  std::optional<StreetLine> street_line;
  bool operator==(const DecisionPoint& other) const {
    return decision_index == other.decision_index && street == other.street &&
           step_index == other.step_index && hero_action == other.hero_action &&
           hero_cards == other.hero_cards && spot == other.spot &&
           hero_position == other.hero_position && villain_position == other.villain_position &&
           stack_bb == other.stack_bb;
  }
};

// A hero decision no spot could be made for, with the spot builder's reason.
struct SkippedDecision {
  std::string reason;
  std::uint64_t step_index = 0;
  ActionStreet street = ActionStreet::Preflop;
  bool operator==(const SkippedDecision&) const = default;
};

using HeroDecision = std::variant<DecisionPoint, SkippedDecision>;

// The stored hands each analysis can use, by `id`, in the order given.
struct AnalyzableHands {
  std::vector<std::string> comparator;
  std::vector<std::string> icm;
  bool operator==(const AnalyzableHands&) const = default;
};

// The hero's postflop decisions in hand order, or the replay's error text.
Result<std::vector<HeroDecision>> collect_hero_decision_points(const ImportedHand& hand);
std::vector<HeroDecision> collect_hero_decision_points(const ImportedHand& hand,
                                                       const HandReplay& replay);

// True when, at some preflop step, the hero is all-in, or has not folded and
// faces another player's all-in. A hand whose replay fails answers false.
bool hand_has_hero_all_in_spot(const ImportedHand& hand);
bool hand_has_hero_all_in_spot(const ImportedHand& hand, const HandReplay& replay);

// Builds each hand's replay once and asks both questions of it.
AnalyzableHands classify_hands(const std::vector<ImportedHand>& hands);

// The two answers for one hand; classify_hands lists the ids of the hands
// whose answer is yes, in order.
struct HandAnalyzability {
  bool comparator = false;
  bool icm = false;
};
HandAnalyzability classify_hand(const ImportedHand& hand);

}  // namespace veltraxin::hand_history

namespace veltraxin::json {

template <>
struct RecordForm<hand_history::AnalyzableHands> {
  using A = hand_history::AnalyzableHands;
  static constexpr std::string_view name = "AnalyzableHands";
  static constexpr auto fields =
      std::make_tuple(required("comparator", &A::comparator), required("icm", &A::icm));
};

}  // namespace veltraxin::json
