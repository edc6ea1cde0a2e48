/*
 * Fills a flop spot with values that differ from the field defaults, on the As Kh 2c flop the
 * header names. The two positions and first_to_act are set explicitly.
 */
#include "support/sample_spot.h"

namespace veltraxin::testing {

domain::SpotConfig sample_flop_spot() {
  using domain::PlayerSide;
  domain::SpotConfig spot;
  spot.game = domain::SpotGame::NLHE;
  spot.position1 = PlayerSide::OOP;
  spot.position2 = PlayerSide::IP;
  spot.stack_effective = 1000;
  spot.pot_initial = 60;
  spot.small_blind = 5;
  spot.big_blind = 10;
  spot.rake_pct = 0.05;
  spot.rake_cap = 30;
  spot.board = domain::Board{{domain::Card{14, 3}, domain::Card{13, 2}, domain::Card{2, 0}},
                             domain::Street::Flop};
  spot.prior_action_summary = "BTN opens, BB calls";
  spot.first_to_act = PlayerSide::OOP;
  return spot;
}

}  // namespace veltraxin::testing
