/*
 * Tests compare_decision against small hand-built game trees with fixed strategies and ranges. It
 * checks the hero's action EV, the best action's EV, the loss between them, the range and hand
 * frequencies, and the Skipped reasons. Terminal values come from folds and showdowns of the
 * listed combos against the hero's AhKd on 2c7hTs. Each value is weighted by the strategy at each
 * node and by the villain range that reaches it. EVs are worked out in chips and scaled by 50,000,
 * the mBB/100 value of one chip at a big blind of 2.
 */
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

// Hero amounts are in hand units, 100 of the tree's chips each, so a 0.5 bet is the tree's 50. The
// big blind of 2 fixes the scale: 1 chip is 0.5 BB, or 500 mBB, times 100 hands, which gives
// 50,000.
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

// A playable node with no pot, stacks or actions yet. Callers fill these in, and push_tree_action
// links each action to a child id.
GameTreeNode node(std::string id, PlayerSide active) {
  GameTreeNode n;
  n.id = std::move(id);
  n.active_player = active;
  return n;
}

// stacks is built IP first, then OOP, so the Fixture's OOP hero is the second value.
GameTreeNode terminal(std::string id, domain::TerminalKind kind, std::uint64_t pot,
                      std::uint64_t ip_stack, std::uint64_t oop_stack) {
  GameTreeNode n;
  n.id = std::move(id);
  n.is_terminal = true;
  n.terminal_kind = kind;
  n.pot = pot;
  n.stacks = {ip_stack, oop_stack};
  return n;
}

// The key is copied out first, so it never refers into n after n is moved into the map.
void add(GameTree& tree, GameTreeNode n) {
  std::string id = n.id;
  tree.nodes.emplace(std::move(id), std::move(n));
}

constexpr auto kShowdown = domain::TerminalKind::Showdown;
// A fold terminal names the winner: FoldIp means the OOP player folded.
constexpr auto kOopFolded = domain::TerminalKind::FoldIp;
constexpr auto kIpFolded = domain::TerminalKind::FoldOop;

// Pot 100, stacks 1000. root (hero, OOP): Check -> villain node, Bet 50 ->
// the villain folds (hero +50). Villain node (IP): Check -> showdown (stake
// 50), Bet 50 -> the hero folds (hero -50).
GameTree check_or_bet_tree() {
  GameTree tree;
  tree.root_id = "root";
  GameTreeNode root = node("root", PlayerSide::OOP);
  root.pot = 100;
  root.stacks = {1000, 1000};
  domain::push_tree_action(root, Action{ActionKind::Check, std::nullopt, std::nullopt}, "root.0");
  domain::push_tree_action(root, Action{ActionKind::Bet, 50, 0.5}, "root.1");
  GameTreeNode villain = node("root.0", PlayerSide::IP);
  villain.pot = 100;
  villain.stacks = {1000, 1000};
  domain::push_tree_action(villain, Action{ActionKind::Check, std::nullopt, std::nullopt},
                           "root.0.0");
  domain::push_tree_action(villain, Action{ActionKind::Bet, 50, 0.5}, "root.0.1");
  add(tree, std::move(root));
  add(tree, std::move(villain));
  add(tree, terminal("root.1", kIpFolded, 150, 1000, 950));
  add(tree, terminal("root.0.0", kShowdown, 100, 1000, 1000));
  add(tree, terminal("root.0.1", kOopFolded, 150, 950, 1000));
  return tree;
}

struct Fixture {
  GameTree tree = check_or_bet_tree();
  solver::StrategyMap strategy;
  solver::EVMap ev;  // not read: terminals are valued from the hands
  domain::PlayerRange hero_range;
  domain::PlayerRange villain_range;

  // Hero weights 1 and 3 make AhKd a quarter of the hero range in every range frequency.
  Fixture() {
    hero_range.combos = {{std::string(kHeroLabel), 1.0}, {"QcQd", 3.0}};
    strategy.data["root:" + std::string(kHeroLabel)] = {{0, 0.25}, {1, 0.75}};
    strategy.data["root:QcQd"] = {{0, 1.0}};
    // The villain's two combos: 9s9h (beats the hero's ace high) bets,
    // QhJh (loses to it) checks behind. AhAs and 2c2d share a card with the
    // hero or the board and never count.
    // Weights above 1 count as 1, as in the engine.
    villain_range.combos = {{"9h9s", 0.25}, {"JhQh", 0.75}, {"AhAs", 1.0}, {"2c2d", 5.0}};
    strategy.data["root.0:9h9s"] = {{1, 1.0}};
    strategy.data["root.0:JhQh"] = {{0, 1.0}};
    strategy.data["root.0:AdAs"] = {{1, 1.0}};
    strategy.data["root.0:2d2h"] = {{1, 1.0}};
    // What the villain's strategy would be holding the hero's own cards: a
    // reading by the hero's label at the villain's node would see all bets.
    strategy.data["root.0:" + std::string(kHeroLabel)] = {{1, 1.0}};
  }

  // Every comparison made through the Fixture passes Study quality and FreshSolve s1, and the
  // tests expect both back unchanged on the result.
  DecisionComparison compare(const DecisionPoint& d) const {
    return compare_decision(d, hero_range, villain_range, SolvedSpot{tree, strategy, ev},
                            ExtendedQuality::Study, FreshSolve{"s1"});
  }
};

TEST(DecisionComparison, villain_nodes_weigh_actions_by_the_villain_range_that_reaches_them) {
  Fixture f;
  const DecisionComparison c = f.compare(hero_decision("check", std::nullopt));
  // Checking: 9s9h (weight 1/4) bets and the hero folds (-50); QhJh
  // (weight 3/4) checks and loses the showdown (+50): 25 chips.
  ASSERT_TRUE(c.hero_action_ev_mbb_per_100.has_value());
  EXPECT_NEAR(*c.hero_action_ev_mbb_per_100, 25.0 * 50000.0, 1e-6);
  // The best action is the bet, because the villain folds to it for +50 whatever combo he holds.
  EXPECT_NEAR(c.best_action_ev_mbb_per_100, 50.0 * 50000.0, 1e-6);
  ASSERT_TRUE(c.ev_loss_mbb_per_100.has_value());
  // The loss is hero EV minus best EV, so playing worse than the best gives a negative figure: 25
  // - 50 = -25 chips.
  EXPECT_NEAR(*c.ev_loss_mbb_per_100, (25.0 - 50.0) * 50000.0, 1e-6);
  EXPECT_EQ(c.solve_source, SolveSource(FreshSolve{"s1"}));
  EXPECT_EQ(c.quality, ExtendedQuality::Study);
}

TEST(DecisionComparison, hero_nodes_follow_the_hero_hands_own_strategy) {
  // A hero node below the root: facing the villain's bet, the hero folds
  // (-50) once in four and calls (stake 100 against 9s9h: -100) three times.
  Fixture f;
  // Replacing the fold terminal root.0.1 with a hero node gives the hero a reply to the villain's
  // bet.
  GameTreeNode hero_again = node("root.0.1", PlayerSide::OOP);
  hero_again.pot = 150;
  hero_again.stacks = {950, 1000};
  domain::push_tree_action(hero_again, Action{ActionKind::Fold, std::nullopt, std::nullopt},
                           "root.0.1.0");
  domain::push_tree_action(hero_again, Action{ActionKind::Call, std::nullopt, std::nullopt},
                           "root.0.1.1");
  f.tree.nodes["root.0.1"] = hero_again;
  add(f.tree, terminal("root.0.1.0", kOopFolded, 150, 950, 1000));
  add(f.tree, terminal("root.0.1.1", kShowdown, 200, 950, 950));
  // The hero's strategy here splits fold 0.25 and call 0.75, whichever villain combo made the bet.
  f.strategy.data["root.0.1:" + std::string(kHeroLabel)] = {{0, 0.25}, {1, 0.75}};
  // A capitalised Check still matches the tree's check action.
  const DecisionComparison c = f.compare(hero_decision("Check", std::nullopt));
  ASSERT_TRUE(c.hero_action_ev_mbb_per_100.has_value());
  // 9s9h (weight 1) reaches the hero node: 0.25 x -50 + 0.75 x -100 = -87.5. QhJh (weight 3)
  // checks behind for +50. Together: (-87.5 + 150) / 4 = 15.625 chips.
  EXPECT_NEAR(*c.hero_action_ev_mbb_per_100,
              (1.0 * (0.25 * -50.0 + 0.75 * -100.0) + 3.0 * 50.0) / 4.0 * 50000.0, 1e-6);
}

// Pot 100, stacks 1000. root (villain, IP) has one action, a bet of 50, to
// the hero's node root.0: Fold (-50) or Call (a showdown for a stake of 100).
GameTree facing_bet_tree() {
  GameTree tree;
  tree.root_id = "root";
  GameTreeNode root = node("root", PlayerSide::IP);
  root.pot = 100;
  root.stacks = {1000, 1000};
  domain::push_tree_action(root, Action{ActionKind::Bet, 50, std::nullopt}, "root.0");
  GameTreeNode hero = node("root.0", PlayerSide::OOP);
  hero.pot = 150;
  hero.stacks = {950, 1000};
  domain::push_tree_action(hero, Action{ActionKind::Fold, std::nullopt, std::nullopt},
                           "root.0.0");
  domain::push_tree_action(hero, Action{ActionKind::Call, std::nullopt, std::nullopt},
                           "root.0.1");
  add(tree, std::move(root));
  add(tree, std::move(hero));
  add(tree, terminal("root.0.0", kOopFolded, 150, 950, 1000));
  add(tree, terminal("root.0.1", kShowdown, 200, 950, 950));
  return tree;
}

TEST(DecisionComparison, a_decision_behind_its_street_line_is_priced_at_the_node_it_faced) {
  const GameTree tree = facing_bet_tree();
  solver::StrategyMap strategy;
  // The solve always folds the hero's hand: the call is never taken.
  strategy.data["root.0:" + std::string(kHeroLabel)] = {{0, 1.0}, {1, 0.0}};
  const solver::EVMap ev;
  const domain::PlayerRange hero{{{std::string(kHeroLabel), 1.0}}};
  const domain::PlayerRange villain{{{"9h9s", 0.25}, {"JhQh", 0.75}}};
  hand_history::StreetLine line;
  // The villain's bet before the hero's turn moves the comparison from the root to root.0, the
  // node the hero faced.
  line.before = {Action{ActionKind::Bet, 50, std::nullopt}};

  struct Case {
    std::string action;
    double hero_chips;
  };
  // Calling: (1 x -100 + 3 x 100) / 4 = 50; folding gives up the half pot
  // the hero owned: -50.
  for (const Case& c : {Case{"call", 50.0}, Case{"fold", -50.0}}) {
    DecisionPoint d = hero_decision(
        c.action, c.action == "call" ? std::optional<double>(0.5) : std::optional<double>());
    d.street_line = line;
    const DecisionComparison out =
        compare_decision(d, hero, villain, SolvedSpot{tree, strategy, ev}, ExtendedQuality::Rough,
                         FreshSolve{"s"});
    // Range rows follow the tree's action order at root.0: fold, then call.
    ASSERT_EQ(out.solver_range_frequencies.size(), 2u) << c.action;
    EXPECT_EQ(out.solver_range_frequencies[0].action_kind, "fold");
    EXPECT_EQ(out.solver_range_frequencies[1].action_kind, "call");
    ASSERT_TRUE(out.hero_action_ev_mbb_per_100.has_value()) << c.action;
    EXPECT_NEAR(*out.hero_action_ev_mbb_per_100, c.hero_chips * 50000.0, 1e-6) << c.action;
    // Best is the call's 50 even though the solve never calls, since the best action is chosen by
    // EV and not by strategy weight.
    EXPECT_NEAR(out.best_action_ev_mbb_per_100, 50.0 * 50000.0, 1e-6);
    EXPECT_NEAR(*out.ev_loss_mbb_per_100, (c.hero_chips - 50.0) * 50000.0, 1e-6);
    EXPECT_EQ(out.solve_source, SolveSource(FreshSolve{"s"}));
  }

  // A line the tree does not hold leaves the decision unmatched.
  DecisionPoint d = hero_decision("call", 0.5);
  d.street_line = hand_history::StreetLine{};
  d.street_line->before = {Action{ActionKind::Bet, 70, std::nullopt}};
  EXPECT_EQ(compare_decision(d, hero, villain, SolvedSpot{tree, strategy, ev},
                             ExtendedQuality::Rough, FreshSolve{"s"})
                .solve_source,
            SolveSource(Skipped{"tree has no node for the street's actions before the decision"}));
}

TEST(DecisionComparison, frequencies_over_the_range_and_for_the_hand) {
  Fixture f;
  const DecisionComparison c = f.compare(hero_decision("bet", 0.5));
  // Range: (1 x 0.25 + 3 x 1.0) / 4 check, (1 x 0.75) / 4 bet.
  ASSERT_EQ(c.solver_range_frequencies.size(), 2u);
  EXPECT_EQ(c.solver_range_frequencies[0].action_kind, "check");
  // The check row has no size, and the bet row takes its 0.5 from the tree's action.
  EXPECT_FALSE(c.solver_range_frequencies[0].size_pot_fraction.has_value());
  EXPECT_DOUBLE_EQ(c.solver_range_frequencies[0].frequency, 3.25 / 4.0);
  EXPECT_EQ(c.solver_range_frequencies[1].action_kind, "bet");
  EXPECT_EQ(c.solver_range_frequencies[1].size_pot_fraction, 0.5);
  EXPECT_DOUBLE_EQ(c.solver_range_frequencies[1].frequency, 0.75 / 4.0);
  EXPECT_FALSE(c.solver_range_frequencies[1].ev_mbb_per_100.has_value());
  // The hand rows are the hero label's own entry at root, where the bet has weight 0.75.
  ASSERT_TRUE(c.solver_hand_frequencies.has_value());
  EXPECT_DOUBLE_EQ((*c.solver_hand_frequencies)[1].frequency, 0.75);
  // The hero bet, which is also the best action, so the loss is exactly 0.
  EXPECT_EQ(c.ev_loss_mbb_per_100, 0.0);

  // With all hero weight at zero there is nothing to average, and no range rows are returned.
  f.hero_range.combos = {{"QcQd", 0.0}};
  EXPECT_TRUE(f.compare(hero_decision("bet", 0.5)).solver_range_frequencies.empty());
}

// An empty card list, a repeated card and an unparseable card each leave no hero combo. Hand
// frequencies and EVs disappear and best stays 0, while the range rows and the solve source
// remain.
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
  // Bet 50: the villain folds (+50). Bet 100: a showdown the hero wins
  // against QhJh for a stake of 150.
  root.pot = 100;
  root.stacks = {1000, 1000};
  add(tree, std::move(root));
  add(tree, terminal("root.0", kIpFolded, 150, 1000, 950));
  add(tree, terminal("root.1", kShowdown, 300, 900, 900));
  solver::StrategyMap strategy;
  // The hero's strategy splits evenly, so only the size that is matched decides the EV.
  strategy.data["root:" + std::string(kHeroLabel)] = {{0, 0.5}, {1, 0.5}};
  solver::EVMap ev;
  const domain::PlayerRange hero{{{std::string(kHeroLabel), 1.0}}};
  const domain::PlayerRange villain{{{"JhQh", 1.0}}};
  struct Case {
    double amount;
    double expected_chips;
  };
  // 70 is 20 from 50 and 30 from 100. 75 is 25 from each, and the tie takes the earlier bet. 80
  // goes to 100. 500 lies beyond both sizes and still takes the nearest, 100.
  for (const Case& c : {Case{0.70, 50.0}, Case{0.75, 50.0}, Case{0.80, 150.0}, Case{5.0, 150.0}}) {
    const DecisionComparison out = compare_decision(
        hero_decision("bet", c.amount), hero, villain, SolvedSpot{tree, strategy, ev},
        ExtendedQuality::Rough, LibraryCacheHit{"r"});
    ASSERT_TRUE(out.hero_action_ev_mbb_per_100.has_value()) << c.amount;
    // For the showdown win, the hero's 900 stack plus the 300 pot, less his 1000 and his half of
    // the first 100, is 150.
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
  // raises is not an action the tree knows, the root offers no raise, and an empty action matches
  // nothing. Each reason renders the amount as None or Some(...).
  const std::vector<Case> cases = {
      {"raises", 12.0, "hero action 'raises' (amount Some(12.0)) not represented in solver tree"},
      {"raise", 0.5, "hero action 'raise' (amount Some(0.5)) not represented in solver tree"},
      {"", std::nullopt, "hero action '' (amount None) not represented in solver tree"},
  };
  for (const Case& c : cases) {
    const DecisionComparison out = f.compare(hero_decision(c.action, c.amount));
    EXPECT_EQ(out.solve_source, SolveSource(Skipped{c.reason}));
    EXPECT_FALSE(out.ev_loss_mbb_per_100.has_value());
    // The best EV is still computed from the tree when the hero's action is unmatched.
    EXPECT_NEAR(out.best_action_ev_mbb_per_100, 50.0 * 50000.0, 1e-6);
  }
}

// An empty tree has no root id to look up, and a terminal root leaves nothing to choose. Each case
// gives a fixed reason, and the quality passed in is kept.
TEST(DecisionComparison, trees_without_a_playable_root_are_skipped) {
  Fixture f;
  GameTree empty;
  GameTree terminal_root;
  terminal_root.root_id = "root";
  add(terminal_root, terminal("root", kShowdown, 100, 1000, 1000));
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

TEST(DecisionComparison, unreadable_strategy_entries_play_every_action_alike) {
  Fixture f;
  // NaN and infinite weights cannot be read as a strategy, so the combo's actions get equal
  // weight.
  f.strategy.data["root.0:9h9s"] = {{0, std::numeric_limits<double>::quiet_NaN()},
                                    {1, std::numeric_limits<double>::infinity()}};
  const DecisionComparison c = f.compare(hero_decision("check", std::nullopt));
  // 9s9h now checks (-50) and bets (-50) alike; QhJh still checks (+50).
  ASSERT_TRUE(c.hero_action_ev_mbb_per_100.has_value());
  EXPECT_NEAR(*c.hero_action_ev_mbb_per_100, 25.0 * 50000.0, 1e-6);
  // The bad weights must not reach the best EV as NaN or infinity.
  EXPECT_TRUE(std::isfinite(c.best_action_ev_mbb_per_100));
}

TEST(DecisionComparison, amounts_are_written_as_the_shortest_decimal_with_a_fraction) {
  // None, or Some with at least one fractional digit, the form the Skipped reasons embed.
  EXPECT_EQ(format_optional_amount(std::nullopt), "None");
  EXPECT_EQ(format_optional_amount(12.0), "Some(12.0)");
  EXPECT_EQ(format_optional_amount(0.06), "Some(0.06)");
}

}  // namespace
}  // namespace veltraxin::analysis
