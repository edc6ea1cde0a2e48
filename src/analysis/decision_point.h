#pragma once
// One hero decision of an imported hand, turned into a solver spot, and its
// JSON form (the analysis records carry it inside every comparison).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/spot.h"
#include "hand_history/imported_hand.h"
#include "json/record.h"

namespace veltraxin::analysis {

struct DecisionPoint {
  std::uint64_t decision_index = 0;  // among the hand's decision points, from 0
  hand_history::ActionStreet street = hand_history::ActionStreet::Flop;
  std::uint64_t step_index = 0;  // the replay step that shows the hero's action
  hand_history::ImportedAction hero_action;
  std::vector<std::string> hero_cards;
  domain::SpotConfig spot;
  std::optional<std::string> hero_position;
  std::optional<std::string> villain_position;
  double stack_bb = 0.0;

  bool operator==(const DecisionPoint&) const = default;
};

}  // namespace veltraxin::analysis

template <>
struct veltraxin::json::RecordForm<veltraxin::analysis::DecisionPoint> {
  using D = analysis::DecisionPoint;
  static constexpr std::string_view name = "DecisionPoint";
  static constexpr auto fields = std::make_tuple(
      required<Usize>("decision_index", &D::decision_index), required("street", &D::street),
      required<Usize>("step_index", &D::step_index), required("hero_action", &D::hero_action),
      required("hero_cards", &D::hero_cards), required("spot", &D::spot),
      optional("hero_position", &D::hero_position),
      optional("villain_position", &D::villain_position), required("stack_bb", &D::stack_bb));
};
