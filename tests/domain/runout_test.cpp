/*
 * Checks how runout cards are chosen and dealt into a flop game tree. runout_card_list lists the
 * remaining cards in deck order, or the head of a seeded shuffle when a cap below the deck size is
 * set. build_game_tree turns a street's closing node into a chance node with one RunoutCard child
 * per listed card. Each child starts a new betting round on the longer board. count_game_tree must
 * report the same shape as a built tree, without building one.
 */
#include "domain/runout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltraxin::domain {
namespace {

// Only for valid test texts: value() throws on a refused text.
Card card(const char* text) {
  return parse_card(text).value();
}

std::vector<Card> cards(std::initializer_list<const char*> texts) {
  std::vector<Card> out;
  for (const char* t : texts) out.push_back(card(t));
  return out;
}

std::vector<std::string> texts(const std::vector<Card>& list) {
  std::vector<std::string> out;
  for (const Card& c : list) out.push_back(format_card(c));
  return out;
}

// Pot 100 and 1000 behind with OOP first; the street is Flop unless a test changes it.
SpotConfig flop_spot(std::vector<Card> board) {
  SpotConfig spot;
  spot.pot_initial = 100;
  spot.stack_effective = 1000;
  spot.first_to_act = PlayerSide::OOP;
  spot.board = Board{std::move(board), Street::Flop};
  return spot;
}

// Tests using this rule follow check-check lines: both checks sit at child 0, so the street closes
// at parent.0.0.
const BetSizeRule kChecksOnly{{0.5}, true, /*max_raises=*/0, std::nullopt};

TEST(RunoutCards, lists_by_cap_and_seed) {
  const std::vector<Card> no_clubs = cards({"Ah", "Kd", "Qs"});
  const std::vector<Card> board = cards({"2c", "7d", "Ks"});
  struct Case {
    const char* name;
    std::vector<Card> board;
    RunoutOptions options;
    std::vector<std::string> expected_prefix;
    std::size_t expected_size;
  };
  // Removing 2c, 7d and Ks leaves 52 - 3 = 49 cards, and clubs come first in deck order, so the
  // list starts at 3c. A cap of 49 or more leaves nothing to choose, so no shuffle is done. On the
  // no_clubs board, a cap without a seed keeps the first five cards, 2c to 6c.
  const std::vector<Case> cases = {
      {"no cap deals every remaining card in deck order", board, {}, {"3c", "4c", "5c"}, 49},
      {"no cap ignores the seed", board, {std::nullopt, 7}, {"3c", "4c", "5c"}, 49},
      {"cap without seed takes the first cards in deck order",
       no_clubs,
       {5, std::nullopt},
       {"2c", "3c", "4c", "5c", "6c"},
       5},
      {"cap with seed takes the shuffled head", board, {5, 42}, {"3h", "Th", "Qc", "Qh", "Td"}, 5},
      {"cap covering the deck is unshuffled", board, {49, 42}, {"3c", "4c", "5c"}, 49},
      {"cap above the deck is unshuffled", board, {60, 42}, {"3c", "4c", "5c"}, 49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> got = texts(runout_card_list(c.board, c.options));
    ASSERT_EQ(got.size(), c.expected_size);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + c.expected_prefix.size()),
              c.expected_prefix);
  }
  // Unshuffled means deck order to the end.
  EXPECT_EQ(texts(runout_card_list(board, {49, 42})).back(), "As");
}

TEST(RunoutStreets, turn_pass_turns_the_flop_showdown_into_a_chance_node) {
  const RunoutOptions options{std::nullopt, std::nullopt, /*solve_turn=*/true, false};
  const GameTree tree = build_game_tree(flop_spot(cards({"2c", "7d", "Ks"})), kChecksOnly, options);
  // After OOP and IP check, root.0.0 closes the flop. It becomes the chance node, still holding
  // the three flop cards but marked Turn.
  const GameTreeNode& chance = *tree.find("root.0.0");
  EXPECT_FALSE(chance.is_terminal);
  EXPECT_FALSE(chance.terminal_kind.has_value());
  ASSERT_EQ(chance.actions.size(), 49u);
  EXPECT_EQ(chance.board, (Board{cards({"2c", "7d", "Ks"}), Street::Turn}));
  // The first dealt card is the lowest club not on the board.
  EXPECT_EQ(chance.actions[0], (Action{ActionKind::RunoutCard, card_index(card("3c")), {}}));
  EXPECT_EQ(chance.children.at(ActionKey{ActionKind::RunoutCard, card_index(card("3c"))}),
            "root.0.0.0");

  const GameTreeNode& first = *tree.find("root.0.0.0");
  EXPECT_EQ(first.active_player, PlayerSide::OOP);
  EXPECT_EQ(first.depth, chance.depth + 1);
  // Each dealt card starts a fresh round: OOP acts first, the history is cleared and the card
  // joins the board.
  EXPECT_TRUE(first.history.empty());
  EXPECT_EQ(first.board, (Board{cards({"2c", "7d", "Ks", "3c"}), Street::Turn}));
  ASSERT_NE(tree.find("root.0.0.48"), nullptr);
  EXPECT_EQ(tree.find("root.0.0.49"), nullptr);
  // The turn betting below each card carries that card's board and ends in
  // showdowns, which stay terminal without solve_river.
  const GameTreeNode& turn_showdown = *tree.find("root.0.0.48.0.0");
  EXPECT_EQ(turn_showdown.terminal_kind, TerminalKind::Showdown);
  EXPECT_EQ(turn_showdown.board, (Board{cards({"2c", "7d", "Ks", "As"}), Street::Turn}));
  // Depths run root 0, root.0 1, chance node 2, card 3, then its two checks 4 and 5.
  EXPECT_EQ(tree.max_depth, 5);
}

TEST(RunoutStreets, river_pass_stays_inside_its_turn_card) {
  const RunoutOptions options{std::nullopt, std::nullopt, true, /*solve_river=*/true};
  const GameTree tree = build_game_tree(flop_spot(cards({"2c", "7d", "Ks"})), kChecksOnly, options);
  for (int k = 0; k < 49; ++k) {
    const std::string turn_card = "root.0.0." + std::to_string(k);
    const GameTreeNode& river_chance = *tree.find(turn_card + ".0.0");
    // Four board cards leave 48 river cards; the river chance node keeps its turn card's four-card
    // board while its street already reads River.
    ASSERT_EQ(river_chance.actions.size(), 48u);
    ASSERT_EQ(river_chance.board->cards.size(), 4u);
    EXPECT_EQ(river_chance.board->street, Street::River);
    EXPECT_EQ(river_chance.board->cards, tree.find(turn_card)->board->cards);
    const GameTreeNode& river_card = *tree.find(turn_card + ".0.0.47");
    EXPECT_EQ(river_card.board->cards.size(), 5u);
    EXPECT_EQ(river_card.board->street, Street::River);
  }
  // One flop showdown, 49 turn showdowns, 49 * 48 river showdowns.
  int showdowns = 0;
  for (const auto& [id, n] : tree.nodes) showdowns += n.terminal_kind == TerminalKind::Showdown;
  // The count equals one showdown per turn and river card pair, 49 * 48 = 2352.
  EXPECT_EQ(showdowns, 49 * 48);
}

TEST(RunoutStreets, seeded_cap_deals_the_same_cards_under_every_chance_node) {
  // A cap of 3 with seed 42 gives the first three cards of the seeded list above: 3h, Th and Qc.
  const RunoutOptions options{3, 42, true, false};
  const BetSizeRule one_bet{{1.0}, false, 1, std::nullopt};
  const GameTree tree = build_game_tree(flop_spot(cards({"2c", "7d", "Ks"})), one_bet, options);
  std::vector<Action> expected;
  for (const char* t : {"3h", "Th", "Qc"})
    expected.push_back({ActionKind::RunoutCard, card_index(card(t)), {}});
  int chance_nodes = 0;
  for (const auto& [id, n] : tree.nodes) {
    // Every node with a runout action is counted, and each must list the same cards in the same
    // order.
    if (!n.has_runout_action()) continue;
    ++chance_nodes;
    EXPECT_EQ(n.actions, expected) << id;
  }
  // Check-check and the four calls: of a bet and of a raise, after a check
  // or at once.
  EXPECT_EQ(chance_nodes, 5);
}

TEST(RunoutStreets, only_flop_spots_get_runouts_and_folds_stay_terminal) {
  const RunoutOptions options{std::nullopt, std::nullopt, true, true};
  const BetSizeRule one_bet{{1.0}, false, 1, std::nullopt};
  SpotConfig turn_spot = flop_spot(cards({"2c", "7d", "Ks", "9h"}));
  turn_spot.board.street = Street::Turn;
  // The spot is on the turn, so no chance node is made and no node carries a board.
  const GameTree turn_tree = build_game_tree(turn_spot, one_bet, options);
  for (const auto& [id, n] : turn_tree.nodes) EXPECT_FALSE(n.board.has_value()) << id;

  const GameTree flop_tree = build_game_tree(flop_spot(cards({"2c", "7d", "Ks"})), one_bet,
                                             RunoutOptions{2, std::nullopt, true, false});
  // root.1 is OOP's bet and root.1.0 is IP's fold, which ends the hand even with runouts on.
  const GameTreeNode& fold = *flop_tree.find("root.1.0");
  EXPECT_EQ(fold.terminal_kind, TerminalKind::FoldOop);  // IP folded to the OOP bet
  EXPECT_TRUE(fold.actions.empty());
}

// What count_game_tree must report, read off a tree that was built.
TreeShape shape_of(const GameTree& tree) {
  TreeShape shape;
  // Each node falls into one class only, checked terminal first, then chance, then decision.
  // Per-player counts go to the stack slot, so IP is index 0, and id_chars adds up every id's
  // length.
  for (const auto& [id, node] : tree.nodes) {
    ++shape.nodes;
    shape.id_chars += id.size();
    if (node.is_terminal) {
      ++shape.terminals;
    } else if (node.has_runout_action()) {
      ++shape.chance_nodes;
    } else if (is_decision_node(node)) {
      ++shape.decisions[stack_slot(node.active_player)];
      shape.decision_actions[stack_slot(node.active_player)] += node.actions.size();
    }
  }
  return shape;
}

TEST(RunoutTreeCount, equals_the_built_tree_without_building_it) {
  struct Case {
    const char* name;
    Street street;
    std::uint64_t stack;
    BetSizeRule rule;
    RunoutOptions options;
  };
  const BetSizeRule two_sizes{{0.5, 1.0}, true, 2, std::nullopt};
  const BetSizeRule all_in_only{{}, true, 1, std::nullopt};
  // The cases cover a plain tree, full and capped runouts, a seeded sample, a stack of 120 where
  // all-in calls are dealt out, and a turn board that deals nothing.
  const std::vector<Case> cases = {
      {"no runouts", Street::Flop, 1000, two_sizes, {std::nullopt, std::nullopt, false, false}},
      {"turn only, full", Street::Flop, 1000, two_sizes, {std::nullopt, std::nullopt, true, false}},
      {"turn and river, cut", Street::Flop, 300, two_sizes, {3, std::nullopt, true, true}},
      {"turn and river, sampled", Street::Flop, 250, two_sizes, {4, 7, true, true}},
      {"all-in calls dealt out, full", Street::Flop, 120, all_in_only,
       {std::nullopt, std::nullopt, true, true}},
      {"turn board deals nothing", Street::Turn, 1000, two_sizes,
       {std::nullopt, std::nullopt, true, true}},
  };
  for (const Case& c : cases) {
    SpotConfig spot = flop_spot(c.street == Street::Flop ? cards({"2c", "7d", "Ks"})
                                                         : cards({"2c", "7d", "Ks", "9h"}));
    spot.board.street = c.street;
    spot.stack_effective = c.stack;
    const TreeShape built = shape_of(build_game_tree(spot, c.rule, c.options));
    // All six fields must agree, id lengths included, so the counter must name nodes exactly as
    // the builder does.
    const TreeShape counted = count_game_tree(spot, c.rule, c.options);
    EXPECT_EQ(counted.nodes, built.nodes) << c.name;
    EXPECT_EQ(counted.terminals, built.terminals) << c.name;
    EXPECT_EQ(counted.chance_nodes, built.chance_nodes) << c.name;
    EXPECT_EQ(counted.decisions, built.decisions) << c.name;
    EXPECT_EQ(counted.decision_actions, built.decision_actions) << c.name;
    EXPECT_EQ(counted.id_chars, built.id_chars) << c.name;
  }
}

}  // namespace
}  // namespace veltraxin::domain
