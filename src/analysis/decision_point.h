#pragma once
// The JSON form of a hero decision point (the analysis records carry it inside
// every comparison). The point itself is made by the hand-history scan.

#include "hand_history/decision_points.h"
#include "json/record.h"

namespace veltraxin::analysis {
using hand_history::DecisionPoint;
}  // namespace veltraxin::analysis

template <>
struct veltraxin::json::RecordForm<veltraxin::hand_history::DecisionPoint> {
  using D = hand_history::DecisionPoint;
  static constexpr std::string_view name = "DecisionPoint";
  static constexpr auto fields = std::make_tuple(
      required<Usize>("decision_index", &D::decision_index), required("street", &D::street),
      required<Usize>("step_index", &D::step_index), required("hero_action", &D::hero_action),
      required("hero_cards", &D::hero_cards), required("spot", &D::spot),
      optional("hero_position", &D::hero_position),
      optional("villain_position", &D::villain_position), required("stack_bb", &D::stack_bb));
};
