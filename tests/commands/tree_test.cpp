/*
 * Tests the tree commands: build_tree, node counting, the add and remove edits, spot validation
 * and SPR. build_tree takes a spot and a list of bet rules and returns the tree with its counts.
 * add_action and remove_action return an edited copy and leave the input tree untouched.
 * validate_spot reports its errors in a fixed order together with the SPR.
 */
#include "commands/tree.h"

#include <gtest/gtest.h>

#include "domain/card.h"
#include "domain/tree_builder.h"

namespace veltraxin::commands {
namespace {

// Only pot and stack change between cases. Blinds stay at 5/10 and OOP acts first, so each case
// varies only what it tests.
domain::SpotConfig spot(std::uint64_t pot, std::uint64_t stack) {
  domain::SpotConfig s;
  s.pot_initial = pot;
  s.stack_effective = stack;
  s.small_blind = 5;
  s.big_blind = 10;
  s.first_to_act = domain::PlayerSide::OOP;
  return s;
}

TEST(BuildTreeCommand, empty_rule_list_means_the_default_rule_and_only_the_first_counts) {
  // An empty rule list builds with the default rule, whose pot fractions are 0.33, 0.5, 0.75 and
  // 1.0.
  const BuiltTree with_default = build_tree(spot(100, 1000), {});
  EXPECT_EQ(with_default.tree.bet_size_rules, domain::default_bet_size_rule());
  EXPECT_EQ(with_default.tree.bet_size_rules.pot_fractions,
            (std::vector<double>{0.33, 0.5, 0.75, 1.0}));
  EXPECT_EQ(with_default.tree,
            domain::build_game_tree(spot(100, 1000), domain::default_bet_size_rule()));

  const domain::BetSizeRule first{{1.0}, false, 1, std::nullopt};
  const domain::BetSizeRule second{{0.5}, true, 2, std::nullopt};
  // Of the two rules given, only the first is used.
  const BuiltTree built = build_tree(spot(100, 1000), {first, second});
  EXPECT_EQ(built.tree.bet_size_rules, first);
  // Check, Bet 100 at the root: every node of the first rule's tree.
  EXPECT_EQ(built.node_count, built.tree.nodes.size());
  EXPECT_EQ(built.max_depth, built.tree.max_depth);
  // The terminal and decision counts are recomputed by hand from is_terminal to check the counts
  // build_tree reports.
  std::uint64_t terminals = 0, decisions = 0;
  for (const auto& [id, n] : built.tree.nodes) {
    terminals += n.is_terminal;
    decisions += !n.is_terminal;
  }
  EXPECT_EQ(built.terminal_count, terminals);
  EXPECT_EQ(built.decision_node_count, decisions);
  // The spot has no board, so no node carries one.
  for (const auto& [id, n] : built.tree.nodes) EXPECT_FALSE(n.board.has_value());
}

TEST(BuildTreeCommand, decision_count_skips_chance_nodes_and_boarded_leftovers) {
  domain::GameTree tree;
  // operator[] creates the node under that key.
  auto& chance = tree.nodes["c"];
  // A RunoutCard action makes "c" a chance node, which counts as neither a decision nor a
  // terminal.
  domain::push_tree_action(chance, {domain::ActionKind::RunoutCard, 3, {}}, "x");
  auto& leftover = tree.nodes["l"];
  leftover.board = domain::Board{{}, domain::Street::Turn};
  tree.nodes["d"];  // no actions, no board: still a decision
  tree.nodes["t"].is_terminal = true;
  const domain::TreeCounts counts = domain::count_tree_nodes(tree);
  EXPECT_EQ(counts.nodes, 4u);
  EXPECT_EQ(counts.terminals, 1u);
  // Of the four nodes, only "d" is a decision and only "t" a terminal; the chance node and the
  // boarded leftover fall in neither count.
  EXPECT_EQ(counts.decisions, 1u);
}

TEST(TreeEditCommands, add_and_remove_leave_bad_requests_unchanged) {
  const domain::GameTree tree = build_tree(spot(100, 1000), {}).tree;
  domain::GameTreeNode child;
  child.id = "root.9";
  child.depth = 40;
  const domain::Action donk{domain::ActionKind::Donk, 30, std::nullopt};

  // A missing node, an index equal to the action count, or a missing node for removal all return
  // the tree unchanged.
  EXPECT_EQ(add_action(tree, "nowhere", donk, child), tree);
  const std::size_t root_actions = tree.find("root")->actions.size();
  EXPECT_EQ(remove_action(tree, "root", root_actions), tree);
  EXPECT_EQ(remove_action(tree, "nowhere", 0), tree);

  const domain::GameTree added = add_action(tree, "root", donk, child);
  EXPECT_EQ(added.find("root")->actions.back(), donk);
  // The root's child link is keyed by the action's kind and amount, here Donk 30.
  EXPECT_EQ(added.find("root")->children.at(domain::ActionKey{domain::ActionKind::Donk, 30}),
            "root.9");
  EXPECT_EQ(added.find("root.9")->depth, 40);
  // The tree's max_depth rises to the new child's depth of 40.
  EXPECT_EQ(added.max_depth, 40);
  EXPECT_EQ(added.nodes.size(), tree.nodes.size() + 1);
}

TEST(TreeEditCommands, remove_shifts_later_actions_and_keeps_the_orphaned_subtree) {
  const domain::GameTree tree = build_tree(spot(100, 1000), {}).tree;
  const domain::GameTreeNode& root = *tree.find("root");
  // Removing index 1 moves the action at index 2 down to index 1 and drops only the removed
  // action's child link.
  const domain::GameTree removed = remove_action(tree, "root", 1);
  const domain::GameTreeNode& edited = *removed.find("root");
  ASSERT_EQ(edited.actions.size(), root.actions.size() - 1);
  EXPECT_EQ(edited.actions[0], root.actions[0]);
  EXPECT_EQ(edited.actions[1], root.actions[2]);
  EXPECT_FALSE(edited.children.contains(domain::action_key(root.actions[1])));
  EXPECT_EQ(edited.children.size(), root.children.size() - 1);
  // The node count is unchanged: "root.1" stays in the node map.
  EXPECT_EQ(removed.nodes.size(), tree.nodes.size());
  EXPECT_TRUE(removed.find("root.1") != nullptr);
}

TEST(ValidateSpot, errors_in_order_and_spr) {
  using domain::Card;
  const auto cards = [](std::initializer_list<const char*> texts) {
    std::vector<Card> out;
    for (const char* t : texts) out.push_back(*domain::parse_card(t));
    return out;
  };
  struct Case {
    const char* name;
    domain::SpotConfig spot;
    std::vector<std::string> errors;
    double spr;
  };
  // Stack 0, pot 0 and big blind 0 against small blind 1 give all four spot errors, in the order
  // stack, pot, big blind, blinds. SPR is 0 because the pot is 0.
  domain::SpotConfig broken = spot(0, 0);
  broken.small_blind = 1;
  broken.big_blind = 0;
  domain::SpotConfig short_flop = broken;
  // A two-card flop adds the board error after the other four.
  short_flop.board = {cards({"Ah", "Kd"}), domain::Street::Flop};
  domain::SpotConfig repeated_turn = spot(100, 500);
  // The repeated Ah makes the turn invalid; SPR is 500 / 100 = 5.
  repeated_turn.board = {cards({"Ah", "Kd", "2c", "Ah"}), domain::Street::Turn};
  domain::SpotConfig good_river = spot(100, 500);
  good_river.board = {cards({"Ah", "Kd", "2c", "3c", "4c"}), domain::Street::River};
  domain::SpotConfig preflop_junk = spot(100, 500);
  // A preflop board is not checked, even with a repeated card.
  preflop_junk.board = {cards({"Ah", "Ah"}), domain::Street::Preflop};
  domain::SpotConfig dead_money = spot(0, 500);
  // The pot of 0 still raises the pot error, yet SPR is 500 / (0 + 50) = 10, so dead money is
  // added to the pot.
  dead_money.dead_money = 50;

  const std::vector<std::string> all_four = {
      "Effective stack must be greater than 0", "Initial pot must be greater than 0",
      "Big blind must be greater than 0", "Small blind cannot exceed big blind"};
  std::vector<std::string> all_five = all_four;
  all_five.push_back("Board is not valid for the specified street");
  const std::vector<Case> cases = {
      {"stack, pot and blinds", broken, all_four, 0.0},
      {"two-card flop", short_flop, all_five, 0.0},
      {"turn repeating a card",
       repeated_turn,
       {"Board is not valid for the specified street"},
       5.0},
      {"river of five cards", good_river, {}, 5.0},
      {"preflop board passes whatever it holds", preflop_junk, {}, 5.0},
      {"dead money counts in the spr", dead_money, {"Initial pot must be greater than 0"}, 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SpotValidation result = validate_spot(c.spot);
    EXPECT_EQ(result.errors, c.errors);
    // A spot is valid exactly when it has no errors.
    EXPECT_EQ(result.valid, c.errors.empty());
    EXPECT_DOUBLE_EQ(result.spr, c.spr);
  }
}

TEST(ComputeSpr, stack_over_pot_and_zero_for_an_empty_pot) {
  // An empty pot gives an SPR of 0 instead of dividing by zero.
  EXPECT_EQ(compute_spr(100, 0), 0.0);
  EXPECT_DOUBLE_EQ(compute_spr(1000, 300), 1000.0 / 300.0);
}

}  // namespace
}  // namespace veltraxin::commands
