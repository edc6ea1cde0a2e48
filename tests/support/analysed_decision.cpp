/*
 * Builds one fixed DecisionComparison for tests that store or show an analysed decision; every
 * value is a literal, so two calls give equal records.
 */
#include "support/analysed_decision.h"

namespace veltraxin::testing {

analysis::DecisionComparison sample_analysed_decision() {
  analysis::DecisionComparison c;
  auto& point = c.decision;
  point.decision_index = 2;
  point.street = hand_history::ActionStreet::Flop;
  point.step_index = 9;
  point.hero_action = {"Hero", "Call", 6.5, std::nullopt, "Hero: calls 6.50"};
  point.hero_cards = {"Ah", "Kd"};
  point.spot.position1 = domain::PlayerSide::OOP;
  point.spot.stack_effective = 9850;
  point.spot.pot_initial = 1300;
  point.spot.small_blind = 50;
  point.spot.big_blind = 100;
  point.spot.board = {{{14, 3}, {7, 2}, {2, 0}}, domain::Street::Flop};
  point.spot.prior_action_summary = "BTN raises, BB calls";
  point.hero_position = "BTN";
  point.villain_position = "BB";
  point.stack_bb = 98.5;
  // The three range frequencies sum to 1.0 (0.55 + 0.3 + 0.15).
  c.solver_range_frequencies = {{"fold", std::nullopt, 0.55, std::nullopt},
                                {"call", std::nullopt, 0.3, std::nullopt},
                                {"raise", 0.75, 0.15, std::nullopt}};
  c.solver_hand_frequencies =
      std::vector<analysis::ActionFrequency>{{"call", std::nullopt, 0.123, std::nullopt}};
  c.hero_action_ev_mbb_per_100 = -30.0;
  c.best_action_ev_mbb_per_100 = 12.04;
  // The loss is the hero's EV minus the best EV: -30.0 - 12.04 = -42.04.
  c.ev_loss_mbb_per_100 = -42.04;
  c.quality = solver::ExtendedQuality::Unverified;
  c.solve_source = analysis::FreshSolve{"solve-1"};
  return c;
}

}  // namespace veltraxin::testing
