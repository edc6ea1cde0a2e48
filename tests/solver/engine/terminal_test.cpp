#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "solver/engine/engine_fixture.h"
#include "solver/engine/solver_engine.h"
#include "solver/engine/terminal_payoff.h"
#include "solver/engine/terminal_values.h"

namespace veltraxin::solver::engine {
namespace {

using testing::make_config;
using testing::SpotSpec;

TEST(TerminalStakes, MeasuredFromTheStartOfTheHand) {
  struct Case {
    const char* what;
    double stake;
    double expected;
  };
  const Case cases[] = {
      // OOP bets 50 into 100 (stacks 200), IP folds: OOP wins IP's half of the
      // initial pot, not its own bet back.
      {"bet 50, fold at pot 150", fold_stake(150, 150, 200), 50.0},
      // Check, bet 40, raise 120, fold at pot 260: the raiser wins the 40 and
      // the opponent's half of the initial 100.
      {"check, bet 40, raise 120, fold", fold_stake(260, 1000 - 120, 1000 - 40), 90.0},
      {"fold with the stacks the other way round", fold_stake(260, 1000 - 40, 1000 - 120), 90.0},
      {"showdown after a call, equal stacks", showdown_stake(200, 50, 50, 0.0, 0), 100.0},
      {"rake 5% capped at 3", showdown_stake(100, 0, 0, 0.05, 3), 48.5},
      {"rake 5% without a cap", showdown_stake(100, 0, 0, 0.05, 0), 47.5},
      {"negative rake is no rake", showdown_stake(100, 0, 0, -0.1, 0), 50.0},
      // All-in, check, check: the unmatched all-in chips go back to their owner.
      {"unmatched all-in chips are returned", showdown_stake(300, 0, 200, 0.0, 0), 50.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.stake, c.expected) << c.what;
}

TEST(TerminalStakes, FoldTerminalPaysTheWinnerHalfTheInitialPotPlusTheLosersChips) {
  SpotSpec setup;
  setup.board = {"Ks", "7d", "2c", "9h", "4s"};
  setup.stack = 200;
  setup.oop = testing::range_of({"AhAd"});
  setup.ip = testing::range_of({"QhQd", "JhJd"});
  auto engine = new_solver_engine(make_config(setup));
  initialize_solver(*engine);
  run_cfr_iteration(*engine);
  // root.1 is OOP's bet of 50; IP folds at root.1.0 ("Fold:OOP").
  const auto [oop, ip] = evaluate_terminal_node(*engine, "root.1.0");
  ASSERT_EQ(oop.size(), 1u);
  const float* ip_reach = engine->flat.term_reach(kIp, engine->terminal_index.at("root.1.0"));
  const double ip_total = double{ip_reach[0]} + double{ip_reach[1]};
  EXPECT_NEAR(oop[0], 50.0 * ip_total, 1e-9);
}

// Random ranges on random river and turn boards, with combos that hold a board
// card, shared cards between the ranges and many ties: the sweep must agree
// with the pair loop on every terminal of the tree, for both sides.
TEST(TerminalSweep, AgreesWithThePairLoopOnRandomRangesAndBoards) {
  std::mt19937_64 rng(7);
  const std::vector<std::vector<std::string>> boards = {
      {"5c", "6d", "7h", "8s", "9c"},  // a straight on the board: ties everywhere
      {"Ks", "Kd", "2c", "2h", "Ac"},
      {"Ah", "Th", "4h", "3d"},
      {"Qs", "Js", "Ts", "9s", "8s"},
  };
  for (const auto& board_text : boards) {
    SpotSpec setup;
    setup.board = board_text;
    const auto board = testing::cards(board_text);
    setup.oop = testing::random_range(rng, board, 180);
    setup.ip = testing::random_range(rng, board, 160);
    // Combos holding a board card are in the ranges but never pay anything.
    setup.oop.combos[domain::format_card_pair_label(domain::make_combo(
        board[0], domain::card_from_index(51 - domain::card_index(board[0]))))] = 1.0;
    auto engine = new_solver_engine(make_config(setup));
    initialize_solver(*engine);
    EngineTables& t = engine->flat;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (uint64_t slot = 0; slot < t.terminals.size(); ++slot) {
      for (int s = 0; s < 2; ++s) {
        float* reach = t.term_reach(s, slot);
        for (size_t i = 0; i < t.combo_count(s); ++i) {
          reach[i] = unit(rng) < 0.2 ? 0.0f : static_cast<float>(unit(rng));
        }
      }
      // Asymmetric payoffs, as the ICM utilities give.
      t.terminals[slot].win = {3.25, 7.5};
      t.terminals[slot].lose = {-11.0, -2.75};
      for (int s = 0; s < 2; ++s) {
        std::vector<double> fast(t.combo_count(s)), reference(t.combo_count(s));
        const float* opp = t.term_reach(1 - s, slot);
        terminal_side_values<float>(t, slot, s, opp, fast.data());
        terminal_side_values_reference<float>(t, slot, s, opp, reference.data());
        double scale = 0.0;
        for (size_t j = 0; j < t.combo_count(1 - s); ++j) scale += opp[j] * 11.0;
        for (size_t i = 0; i < fast.size(); ++i) {
          ASSERT_NEAR(fast[i], reference[i], 1e-9 * std::max(1.0, scale))
              << "terminal " << t.terminals[slot].id << " side " << s << " combo " << i;
        }
      }
    }
  }
}

TEST(TerminalSweep, CombosTouchingTheBoardOrEachOtherPayNothing) {
  SpotSpec setup;
  setup.board = {"Ks", "7d", "2c", "9h", "4s"};
  // OOP: AsAd (live) and Ks2d (holds a board card). IP: AsKd shares the ace of spades.
  setup.oop = testing::range_of({"AdAs", "2dKs"});
  setup.ip = testing::range_of({"KdAs", "QhQd"});
  auto engine = new_solver_engine(make_config(setup));
  initialize_solver(*engine);
  EngineTables& t = engine->flat;
  const uint64_t slot = engine->terminal_index.at("root.0.0");  // check, check: showdown
  for (int s = 0; s < 2; ++s) std::fill_n(t.term_reach(s, slot), t.combo_count(s), 1.0f);
  std::vector<double> oop(2);
  terminal_side_values<float>(t, slot, kOop, t.term_reach(kIp, slot), oop.data());
  const uint64_t aa = engine->oop_combo_index.at("AdAs");
  const uint64_t k2 = engine->oop_combo_index.at("2dKs");
  EXPECT_DOUBLE_EQ(oop[aa], 50.0);  // beats QQ only; AsKd is blocked
  EXPECT_DOUBLE_EQ(oop[k2], 0.0);
}

}  // namespace
}  // namespace veltraxin::solver::engine
