#include "analysis/comparator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "domain/card.h"

namespace veltraxin::analysis {
namespace {

using domain::Action;
using domain::ActionKind;
using domain::GameTree;
using domain::GameTreeNode;
using domain::PlayerSide;

// Hero AhKd on a 2c7hTs flop; the spot's big blind is 2 chips, so one chip
// is 50,000 mBB/100.
constexpr std::string_view kHeroLabel = "KdAh";

DecisionPoint hero_decision(std::string action, std::optional<double> amount) {
  DecisionPoint d;
  d.hero_action.player_name = "Hero";
  d.hero_action.action = std::move(action);
  d.hero_action.amount = amount;
  d.hero_cards = {"Ah", "Kd"};
  d.spot.big_blind = 2;
  d.spot.pot_initial = 100;
  d.spot.board.cards = {*domain::parse_card("2c"), *domain::parse_card("7h"),
                        *domain::parse_card("Ts")};
  d.spot.board.street = domain::Street::Flop;
  return d;
}

GameTreeNode node(std::string id, PlayerSide active) {
  GameTreeNode n;
  n.id = std::move(id);
  n.active_player = active;
  return n;
}

GameTreeNode terminal(std::string id) {
  GameTreeNode n;
  n.id = std::move(id);
  n.is_terminal = true;
  return n;
}

void add(GameTree& tree, GameTreeNode n) {
  std::string id = n.id;
  tree.nodes.emplace(std::move(id), std::move(n));
}

// root (hero, OOP): Check -> villain node, Bet 50 -> terminal.
// villain node (IP): Check -> showdown, Bet 50 -> hero folds.
GameTree check_or_bet_tree() {
  GameTree tree;
  tree.root_id = "root";
  GameTreeNode root = node("root", PlayerSide::OOP);
  domain::push_tree_action(root, Action{ActionKind::Check, std::nullopt, std::nullopt}, "root.0");
  domain::push_tree_action(root, Action{ActionKind::Bet, 50, 0.5}, "root.1");
  GameTreeNode villain = node("root.0", PlayerSide::IP);
  domain::push_tree_action(villain, Action{ActionKind::Check, std::nullopt, std::nullopt},
                           "root.0.0");
  domain::push_tree_action(villain, Action{ActionKind::Bet, 50, 0.5}, "root.0.1");
  add(tree, std::move(root));
  add(tree, std::move(villain));
  add(tree, terminal("root.1"));
  add(tree, terminal("root.0.0"));
  add(tree, terminal("root.0.1"));
  return tree;
}

struct Fixture {
  GameTree tree = check_or_bet_tree();
  solver::StrategyMap strategy;
  solver::EVMap ev;
  domain::PlayerRange hero_range;
  domain::PlayerRange villain_range;

  Fixture() {
    hero_range.combos = {{std::string(kHeroLabel), 1.0}, {"QcQd", 3.0}};
    strategy.data["root:" + std::string(kHeroLabel)] = {{0, 0.25}, {1, 0.75}};
    strategy.data["root:QcQd"] = {{0, 1.0}};
    // The villain's two combos: 9s9h checks behind, 8s8h always bets. 2c2d
    // and AhAs share a card with the board or the hero and never count.
    villain_range.combos = {{"9h9s", 1.0}, {"8h8s", 3.0}, {"AhAs", 5.0}, {"2c2d", 5.0}};
    strategy.data["root.0:9h9s"] = {{0, 1.0}};
    strategy.data["root.0:8h8s"] = {{1, 1.0}};
    strategy.data["root.0:AdAs"] = {{0, 1.0}};
    strategy.data["root.0:2d2h"] = {{0, 1.0}};
    // What the villain's strategy would be holding the hero's own cards: a
    // reading by the hero's label at the villain's node would see all checks.
    strategy.data["root.0:" + std::string(kHeroLabel)] = {{0, 1.0}};
    ev.data["root.1"][std::string(kHeroLabel)] = 10.0;
    ev.data["root.0.0"][std::string(kHeroLabel)] = 20.0;
    ev.data["root.0.1"][std::string(kHeroLabel)] = -5.0;
  }

  DecisionComparison compare(const DecisionPoint& d) const {
    return compare_decision(d, hero_range, villain_range, SolvedSpot{tree, strategy, ev},
                            ExtendedQuality::Study, FreshSolve{"s1"});
  }
};

TEST(DecisionComparison, villain_nodes_weigh_actions_by_the_villain_range_that_reaches_them) {
  Fixture f;
  const DecisionComparison c = f.compare(hero_decision("check", std::nullopt));
  // Checking: the villain checks with weight 1 (value 20) and bets with
  // weight 3 (value -5): (20 - 15) / 4 = 1.25 chips.
  ASSERT_TRUE(c.hero_action_ev_mbb_per_100.has_value());
  EXPECT_NEAR(*c.hero_action_ev_mbb_per_100, 1.25 * 50000.0, 1e-6);
  EXPECT_NEAR(c.best_action_ev_mbb_per_100, 10.0 * 50000.0, 1e-6);
  ASSERT_TRUE(c.ev_loss_mbb_per_100.has_value());
  EXPECT_NEAR(*c.ev_loss_mbb_per_100, (1.25 - 10.0) * 50000.0, 1e-6);
  EXPECT_EQ(c.solve_source, SolveSource(FreshSolve{"s1"}));
  EXPECT_EQ(c.quality, ExtendedQuality::Study);
}

TEST(DecisionComparison, hero_nodes_follow_the_hero_hands_own_strategy) {
  // A hero node below the root: after a villain check, the hero bets (value
  // 40) three times in four and checks (value 0) once.
  Fixture f;
  GameTreeNode hero_again = node("root.0.0", PlayerSide::OOP);
  domain::push_tree_action(hero_again, Action{ActionKind::Check, std::nullopt, std::nullopt},
                           "root.0.0.0");
  domain::push_tree_action(hero_again, Action{ActionKind::Bet, 50, 0.5}, "root.0.0.1");
  f.tree.nodes["root.0.0"] = hero_again;
  add(f.tree, terminal("root.0.0.0"));
  add(f.tree, terminal("root.0.0.1"));
  f.ev.data["root.0.0.0"][std::string(kHeroLabel)] = 0.0;
  f.ev.data["root.0.0.1"][std::string(kHeroLabel)] = 40.0;
  f.strategy.data["root.0.0:" + std::string(kHeroLabel)] = {{0, 0.25}, {1, 0.75}};
  const DecisionComparison c = f.compare(hero_decision("Check", std::nullopt));
  ASSERT_TRUE(c.hero_action_ev_mbb_per_100.has_value());
  EXPECT_NEAR(*c.hero_action_ev_mbb_per_100, (1.0 * 30.0 + 3.0 * -5.0) / 4.0 * 50000.0, 1e-6);
}

TEST(DecisionComparison, frequencies_over_the_range_and_for_the_hand) {
  Fixture f;
  const DecisionComparison c = f.compare(hero_decision("bet", 0.5));
  // Range: (1 x 0.25 + 3 x 1.0) / 4 check, (1 x 0.75) / 4 bet.
  ASSERT_EQ(c.solver_range_frequencies.size(), 2u);
  EXPECT_EQ(c.solver_range_frequencies[0].action_kind, "check");
  EXPECT_FALSE(c.solver_range_frequencies[0].size_pot_fraction.has_value());
  EXPECT_DOUBLE_EQ(c.solver_range_frequencies[0].frequency, 3.25 / 4.0);
  EXPECT_EQ(c.solver_range_frequencies[1].action_kind, "bet");
  EXPECT_EQ(c.solver_range_frequencies[1].size_pot_fraction, 0.5);
  EXPECT_DOUBLE_EQ(c.solver_range_frequencies[1].frequency, 0.75 / 4.0);
  EXPECT_FALSE(c.solver_range_frequencies[1].ev_mbb_per_100.has_value());
  ASSERT_TRUE(c.solver_hand_frequencies.has_value());
  EXPECT_DOUBLE_EQ((*c.solver_hand_frequencies)[1].frequency, 0.75);
  EXPECT_EQ(c.ev_loss_mbb_per_100, 0.0);

  f.hero_range.combos = {{"QcQd", 0.0}};
  EXPECT_TRUE(f.compare(hero_decision("bet", 0.5)).solver_range_frequencies.empty());
}

TEST(DecisionComparison, unreadable_hole_cards_leave_frequencies_but_no_evs) {
  Fixture f;
  for (std::vector<std::string> cards : {std::vector<std::string>{},
                                         std::vector<std::string>{"Ah", "Ah"},
                                         std::vector<std::string>{"Xx", "Kd"}}) {
    DecisionPoint d = hero_decision("bet", 0.5);
    d.hero_cards = cards;
    const DecisionComparison c = f.compare(d);
    EXPECT_FALSE(c.solver_hand_frequencies.has_value());
    EXPECT_FALSE(c.hero_action_ev_mbb_per_100.has_value());
    EXPECT_FALSE(c.ev_loss_mbb_per_100.has_value());
    EXPECT_EQ(c.best_action_ev_mbb_per_100, 0.0);
    EXPECT_EQ(c.solver_range_frequencies.size(), 2u);
    EXPECT_EQ(c.solve_source, SolveSource(FreshSolve{"s1"}));
  }
}

TEST(DecisionComparison, the_closest_size_matches_and_a_tie_goes_to_the_earlier_action) {
  // Root bet sizes 50 and 100 (spot units); hero amounts in hand units (x 100).
  GameTree tree;
  tree.root_id = "root";
  GameTreeNode root = node("root", PlayerSide::OOP);
  domain::push_tree_action(root, Action{ActionKind::Bet, 50, 0.5}, "root.0");
  domain::push_tree_action(root, Action{ActionKind::Bet, 100, 1.0}, "root.1");
  add(tree, std::move(root));
  add(tree, terminal("root.0"));
  add(tree, terminal("root.1"));
  solver::StrategyMap strategy;
  strategy.data["root:" + std::string(kHeroLabel)] = {{0, 0.5}, {1, 0.5}};
  solver::EVMap ev;
  ev.data["root.0"][std::string(kHeroLabel)] = 1.0;
  ev.data["root.1"][std::string(kHeroLabel)] = 2.0;
  const domain::PlayerRange hero{{{std::string(kHeroLabel), 1.0}}};
  struct Case {
    double amount;
    double expected_chips;
  };
  for (const Case& c : {Case{0.70, 1.0}, Case{0.75, 1.0}, Case{0.80, 2.0}, Case{5.0, 2.0}}) {
    const DecisionComparison out = compare_decision(
        hero_decision("bet", c.amount), hero, {}, SolvedSpot{tree, strategy, ev},
        ExtendedQuality::Rough, LibraryCacheHit{"r"});
    ASSERT_TRUE(out.hero_action_ev_mbb_per_100.has_value()) << c.amount;
    EXPECT_NEAR(*out.hero_action_ev_mbb_per_100, c.expected_chips * 50000.0, 1e-6) << c.amount;
    EXPECT_EQ(out.solve_source, SolveSource(LibraryCacheHit{"r"}));
  }
}

TEST(DecisionComparison, an_action_the_tree_lacks_is_reported_as_not_represented) {
  Fixture f;
  struct Case {
    std::string action;
    std::optional<double> amount;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"raises", 12.0, "hero action 'raises' (amount Some(12.0)) not represented in solver tree"},
      {"raise", 0.5, "hero action 'raise' (amount Some(0.5)) not represented in solver tree"},
      {"", std::nullopt, "hero action '' (amount None) not represented in solver tree"},
  };
  for (const Case& c : cases) {
    const DecisionComparison out = f.compare(hero_decision(c.action, c.amount));
    EXPECT_EQ(out.solve_source, SolveSource(Skipped{c.reason}));
    EXPECT_FALSE(out.ev_loss_mbb_per_100.has_value());
    EXPECT_NEAR(out.best_action_ev_mbb_per_100, 10.0 * 50000.0, 1e-6);
  }
}

TEST(DecisionComparison, trees_without_a_playable_root_are_skipped) {
  Fixture f;
  GameTree empty;
  GameTree terminal_root;
  terminal_root.root_id = "root";
  add(terminal_root, terminal("root"));
  const DecisionPoint d = hero_decision("bet", 0.5);
  const auto no_root = compare_decision(d, f.hero_range, f.villain_range,
                                        SolvedSpot{empty, f.strategy, f.ev},
                                        ExtendedQuality::Study, FreshSolve{"s"});
  EXPECT_EQ(no_root.solve_source, SolveSource(Skipped{"tree has no root node"}));
  const auto ended = compare_decision(d, f.hero_range, f.villain_range,
                                      SolvedSpot{terminal_root, f.strategy, f.ev},
                                      ExtendedQuality::Study, FreshSolve{"s"});
  EXPECT_EQ(ended.solve_source, SolveSource(Skipped{"tree root is terminal or has no actions"}));
  EXPECT_EQ(ended.quality, ExtendedQuality::Study);
}

TEST(DecisionComparison, non_finite_values_never_reach_the_record) {
  Fixture f;
  f.ev.data["root.1"][std::string(kHeroLabel)] = std::numeric_limits<double>::quiet_NaN();
  f.ev.data["root.0.0"][std::string(kHeroLabel)] = std::numeric_limits<double>::infinity();
  const DecisionComparison c = f.compare(hero_decision("bet", 0.5));
  EXPECT_TRUE(std::isfinite(c.best_action_ev_mbb_per_100));
  EXPECT_FALSE(c.hero_action_ev_mbb_per_100.has_value());
  EXPECT_FALSE(c.ev_loss_mbb_per_100.has_value());
}

TEST(DecisionComparison, amounts_are_written_as_the_shortest_decimal_with_a_fraction) {
  EXPECT_EQ(format_optional_amount(std::nullopt), "None");
  EXPECT_EQ(format_optional_amount(12.0), "Some(12.0)");
  EXPECT_EQ(format_optional_amount(0.06), "Some(0.06)");
}

}  // namespace
}  // namespace veltraxin::analysis
