/*
 * Checks build_game_tree and build_game_tree_along against trees worked out by hand for a single
 * street. Node ids are paths: "root" followed by one ".i" per step, where i is the index of the
 * chosen action in the parent's action list, so tests reach nodes by naming index paths. Each test
 * builds a spot with flop_spot and a BetSizeRule with rule, then compares action lists, pots,
 * stacks, terminal kinds, histories and depths. The expected bet sizes are the pot times the
 * fraction, floored at half pot for bets and at twice the faced bet for raises.
 */
#include "domain/tree_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltraxin::domain {
namespace {

// Only pot, effective stack and first actor are set; every other field keeps the SpotConfig
// default.
SpotConfig flop_spot(std::uint64_t pot, std::uint64_t stack) {
  SpotConfig spot;
  spot.pot_initial = pot;
  spot.stack_effective = stack;
  spot.first_to_act = PlayerSide::OOP;
  return spot;
}

// The trailing std::nullopt fills the fourth BetSizeRule member, which these tests leave unset.
BetSizeRule rule(std::vector<double> fractions, bool all_in, std::uint8_t max_raises) {
  return BetSizeRule{std::move(fractions), all_in, max_raises, std::nullopt};
}

Action check() {
  return {ActionKind::Check, {}, {}};
}
Action call() {
  return {ActionKind::Call, {}, {}};
}
Action fold() {
  return {ActionKind::Fold, {}, {}};
}
Action all_in() {
  return {ActionKind::AllIn, {}, {}};
}
// Bets and raises carry a chip count and the pot fraction that produced it, while the other kinds
// carry neither.
Action bet(std::uint64_t chips, double f) {
  return {ActionKind::Bet, chips, f};
}
Action raise(std::uint64_t chips, double f) {
  return {ActionKind::Raise, chips, f};
}

// Throws rather than returning null, so a missing id fails the current test with the id in the
// message.
const GameTreeNode& node(const GameTree& tree, const std::string& id) {
  const GameTreeNode* found = tree.find(id);
  if (found == nullptr) throw std::runtime_error("no node " + id);
  return *found;
}

// Stacks are [IP, OOP]; OOP acts first in these spots.
struct NodeExpectation {
  std::string id;
  std::vector<Action> actions;
  // pot and both stacks are the values at the node, after the action that led to it.
  std::uint64_t pot;
  std::uint64_t ip_stack;
  std::uint64_t oop_stack;
  // Set only for leaves, and compared against both is_terminal and terminal_kind.
  std::optional<TerminalKind> terminal;
};

// Pot 100 and stacks 200. At root.1 OOP has bet 50: the pot is 150 and OOP has 150 left. IP's
// half-pot raise would be 75, so it is lifted to 100, twice the bet, while the full-pot raise is
// 150. Calling 100 puts in the 50 OOP is behind (root.1.2.1, pot 300). With the one-raise cap
// used, the reply to a raise is only fold or call.
TEST(TreeBuilder, worked_example_node_by_node) {
  const GameTree tree = build_game_tree(flop_spot(100, 200), rule({0.5, 1.0}, true, 1));
  const std::vector<NodeExpectation> expected = {
      {"root", {check(), bet(50, 0.5), bet(100, 1.0), all_in()}, 100, 200, 200, {}},
      {"root.0", {check(), bet(50, 0.5), bet(100, 1.0), all_in()}, 100, 200, 200, {}},
      {"root.0.0", {}, 100, 200, 200, TerminalKind::Showdown},
      {"root.1", {fold(), call(), raise(100, 0.5), raise(150, 1.0), all_in()}, 150, 200, 150, {}},
      {"root.1.0", {}, 150, 200, 150, TerminalKind::FoldOop},
      {"root.1.1", {}, 200, 150, 150, TerminalKind::Showdown},
      {"root.1.2", {fold(), call()}, 250, 100, 150, {}},
      {"root.1.2.0", {}, 250, 100, 150, TerminalKind::FoldIp},
      {"root.1.2.1", {}, 300, 100, 100, TerminalKind::Showdown},
      {"root.1.3", {fold(), call()}, 300, 50, 150, {}},
      {"root.1.3.1", {}, 400, 50, 50, TerminalKind::Showdown},
      {"root.1.4", {fold(), call()}, 350, 0, 150, {}},
      {"root.1.4.1", {}, 500, 0, 0, TerminalKind::Showdown},
      // Facing Bet 100 (pot 200) a raise must be at least 200, the whole
      // stack, so both fractions become the one all-in.
      {"root.2", {fold(), call(), all_in()}, 200, 200, 100, {}},
      {"root.3", {fold(), call()}, 300, 200, 0, {}},
      {"root.3.0", {}, 300, 200, 0, TerminalKind::FoldOop},
      {"root.3.1", {}, 500, 0, 0, TerminalKind::Showdown},
  };
  for (const NodeExpectation& want : expected) {
    SCOPED_TRACE(want.id);
    const GameTreeNode& got = node(tree, want.id);
    EXPECT_EQ(got.actions, want.actions);
    EXPECT_EQ(got.pot, want.pot);
    EXPECT_EQ(got.stack_of(PlayerSide::IP), want.ip_stack);
    EXPECT_EQ(got.stack_of(PlayerSide::OOP), want.oop_stack);
    EXPECT_EQ(got.is_terminal, want.terminal.has_value());
    EXPECT_EQ(got.terminal_kind, want.terminal);
  }
  EXPECT_EQ(node(tree, "root.1.2").history, (std::vector<Action>{bet(50, 0.5), raise(100, 0.5)}));
  // depth counts the actions in history, here the bet and the raise.
  EXPECT_EQ(node(tree, "root.1.2").depth, 2);
  EXPECT_EQ(node(tree, "root.1.2").active_player, PlayerSide::OOP);
  EXPECT_EQ(tree.root_id, "root");
  EXPECT_EQ(tree.max_depth, 4);  // check, bet, raise, call
  // children is keyed by action kind and chips, so the bet of 100 is found at root.2, its index in
  // the root's list.
  EXPECT_EQ(node(tree, "root").children.at(ActionKey{ActionKind::Bet, 100}), "root.2");
}

// Each row pins only the root's actions. With pot 100 the 0.33 fraction is lifted to a 50 bet, so
// the 0.5 row repeats that size and is dropped. With pot 0 every fraction gives one chip, so only
// the first is kept. Fractions whose size reaches the stack merge into one all-in when given in
// order, but 2.0 and 3.0 around 0.5 still leave two.
TEST(TreeBuilder, small_rules_and_stacks_table) {
  struct Case {
    const char* name;
    std::uint64_t pot;
    std::uint64_t stack;
    BetSizeRule rule;
    std::vector<Action> root_actions;
  };
  const std::vector<Case> cases = {
      {"no raises allowed means no bets", 100, 1000, rule({0.5}, true, 0), {check()}},
      {"zero stack offers only a check", 100, 0, rule({0.5, 1.0}, true, 3), {check()}},
      {"pot of one opens with one chip", 1, 1000, rule({0.33}, false, 1), {check(), bet(1, 0.33)}},
      {"pot of zero repeats the one-chip bet once",
       0,
       1000,
       rule({0.25, 0.5, 1.0}, false, 1),
       {check(), bet(1, 0.25)}},
      {"fractions below a half open at half pot",
       100,
       1000,
       rule({0.33, 0.5, 0.75, 1.0}, false, 1),
       {check(), bet(50, 0.33), bet(75, 0.75), bet(100, 1.0)}},
      {"sizes reaching the stack are dropped without all-in",
       100,
       100,
       rule({0.5, 1.0, 2.0}, false, 1),
       {check(), bet(50, 0.5)}},
      {"sizes reaching the stack make one all-in",
       100,
       100,
       rule({0.5, 1.0, 2.0}, true, 1),
       {check(), bet(50, 0.5), all_in()}},
      {"out-of-order fractions keep two separate all-ins",
       100,
       100,
       rule({2.0, 0.5, 3.0}, true, 1),
       {check(), all_in(), bet(50, 0.5), all_in()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameTree tree = build_game_tree(flop_spot(c.pot, c.stack), c.rule);
    EXPECT_EQ(node(tree, "root").actions, c.root_actions);
  }
}

// With no raises allowed, or no chips, the only line is check then check, so the tree is just
// root, root.0 and the showdown leaf root.0.0.
TEST(TreeBuilder, checked_through_line_ends_in_showdown_at_root_0_0) {
  for (const std::uint64_t stack : {0, 1000}) {
    const GameTree tree = build_game_tree(flop_spot(100, stack), rule({0.5}, true, 0));
    EXPECT_EQ(tree.nodes.size(), 3u);
    EXPECT_EQ(node(tree, "root.0").actions, std::vector<Action>{check()});
    EXPECT_EQ(node(tree, "root.0.0").terminal_kind, TerminalKind::Showdown);
    EXPECT_TRUE(node(tree, "root.0.0").actions.empty());
  }
}

// Both all-ins get stored nodes, but they share the children key {AllIn, no chips}, so the map
// holds three entries and the second all-in's id replaces the first.
TEST(TreeBuilder, later_all_in_child_wins_the_children_entry_but_both_are_stored) {
  const GameTree tree = build_game_tree(flop_spot(100, 100), rule({2.0, 0.5, 3.0}, true, 1));
  EXPECT_TRUE(tree.find("root.1") != nullptr);
  EXPECT_TRUE(tree.find("root.3") != nullptr);
  EXPECT_EQ(node(tree, "root").children.at(ActionKey{ActionKind::AllIn, {}}), "root.3");
  EXPECT_EQ(node(tree, "root").children.size(), 3u);
}

TEST(TreeBuilder, call_puts_in_the_difference_of_street_contributions) {
  // Pot 20: Bet 10 (half pot), then Raise 30 (a full 30-chip pot); the
  // bettor's call adds 20, not the 30 of the raise.
  const GameTree tree = build_game_tree(flop_spot(20, 1000), rule({0.5, 1.0}, false, 2));
  EXPECT_EQ(node(tree, "root.1").actions[0], fold());
  const GameTreeNode& raised = node(tree, "root.1.3");
  ASSERT_EQ(raised.history, (std::vector<Action>{bet(10, 0.5), raise(30, 1.0)}));
  const GameTreeNode& called = node(tree, "root.1.3.1");
  EXPECT_EQ(called.pot, raised.pot + 20);
  // After the call both players have put in the same amount on the street, so their stacks are
  // level.
  EXPECT_EQ(called.stacks[0], called.stacks[1]);
}

// Pot 100 and stacks 500, up to three raises. Each node reached by an all-in offers only fold or
// call, and a call ends in showdown with both stacks empty and the pot at 100 + 2 × 500 = 1100.
TEST(TreeBuilder, facing_an_all_in_gives_fold_or_call_to_showdown) {
  const GameTree tree = build_game_tree(flop_spot(100, 500), rule({0.5}, true, 3));
  for (const auto& [id, n] : tree.nodes) {
    if (n.history.empty() || n.history.back().kind != ActionKind::AllIn) continue;
    SCOPED_TRACE(id);
    EXPECT_EQ(n.actions, (std::vector<Action>{fold(), call()}));
    const GameTreeNode& called = node(tree, id + ".1");
    EXPECT_EQ(called.terminal_kind, TerminalKind::Showdown);
    EXPECT_EQ(called.stacks[0], 0u);
    EXPECT_EQ(called.stacks[1], 0u);
    EXPECT_EQ(called.pot, 100u + 2 * 500u);
  }
}

// At each showdown both players have put in the same amount, so the stacks match and the pot is
// the start pot plus twice what either spent. The count over 50 shows the loop checked a real
// tree.
TEST(TreeBuilder, every_showdown_of_a_default_rule_tree_has_level_stacks) {
  const GameTree tree = build_game_tree(flop_spot(100, 1000), default_bet_size_rule());
  int showdowns = 0;
  for (const auto& [id, n] : tree.nodes) {
    if (n.terminal_kind != TerminalKind::Showdown) continue;
    ++showdowns;
    SCOPED_TRACE(id);
    EXPECT_EQ(n.stacks[0], n.stacks[1]);
    EXPECT_EQ(n.pot, 100 + 2 * (1000 - n.stacks[0]));
  }
  EXPECT_GT(showdowns, 50);
}

// Facing a bet with no all-in allowed, the actions are fold, call and the pot raise, so index 2 is
// always the raise. Check, bet and ten raises reach depth 12, the cap, where the node is a
// showdown with no actions.
TEST(TreeBuilder, thirteenth_action_of_a_line_is_never_built) {
  // Stacks deep enough for ten raises after a check and a bet.
  const GameTree tree = build_game_tree(flop_spot(100, 1'000'000'000'000), rule({1.0}, false, 255));
  EXPECT_EQ(tree.max_depth, kMaxTreeDepth);
  std::string id = "root.0.1";  // check, bet
  for (int i = 0; i < 10; ++i) id += ".2";
  const GameTreeNode& capped = node(tree, id);
  EXPECT_EQ(capped.depth, 12);
  EXPECT_EQ(capped.terminal_kind, TerminalKind::Showdown);
  EXPECT_TRUE(capped.actions.empty());
  for (const auto& [nid, n] : tree.nodes) EXPECT_LE(n.depth, kMaxTreeDepth);
}

// Each forced step is index 0, so after three steps the node is root.0.0.0. IP bet 30 and OOP
// raised to 90, leaving stacks of 970 and 910 and a pot of 100 + 30 + 90 = 220. IP's half-pot
// re-raise would be 110, so it is lifted to twice 90. Forced bets and raises carry no fraction, so
// their chip counts are used as given.
TEST(TreeBuilder, a_forced_line_keeps_one_action_per_node_and_builds_the_node_it_reaches) {
  // OOP checks, IP bets 30 into 100, OOP raises to 90: IP faces the raise.
  const std::vector<Action> line{check(), Action{ActionKind::Bet, 30, {}},
                                 Action{ActionKind::Raise, 90, {}}};
  const GameTree tree = build_game_tree_along(flop_spot(100, 1000), rule({0.5}, true, 2), line);
  // line_node_id(n) names the node reached after n forced steps.
  EXPECT_EQ(line_node_id(3), "root.0.0.0");
  for (const std::string id : {"root", "root.0", "root.0.0"}) {
    EXPECT_EQ(node(tree, id).actions.size(), 1u) << id;
  }
  EXPECT_EQ(node(tree, "root.0.0").actions[0], line[2]);
  const GameTreeNode& faced = node(tree, "root.0.0.0");
  EXPECT_EQ(faced.active_player, PlayerSide::IP);
  EXPECT_EQ(faced.pot, 220u);
  EXPECT_EQ(faced.stacks, (std::array<std::uint64_t, 2>{970, 910}));
  // One raise of the cap of two is left: a raise of at least twice 90.
  EXPECT_EQ(faced.actions, (std::vector<Action>{fold(), call(), raise(180, 0.5), all_in()}));
  // Calling puts in the 60 IP is behind.
  EXPECT_EQ(node(tree, "root.0.0.0.1").pot, 280u);
  // The raise was the line's second: the re-raise is the last one allowed.
  EXPECT_EQ(node(tree, "root.0.0.0.2").actions, (std::vector<Action>{fold(), call()}));

  // A check after a forced check ends the street.
  const GameTree checked = build_game_tree_along(flop_spot(100, 1000), rule({0.5}, true, 2),
                                                 std::vector<Action>{check()});
  EXPECT_EQ(node(checked, "root.0.0").terminal_kind, TerminalKind::Showdown);
}

}  // namespace
}  // namespace veltraxin::domain
