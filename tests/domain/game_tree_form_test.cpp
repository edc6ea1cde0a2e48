/*
 * Exercises the JSON form of game trees, nodes, actions and bet size rules. Built trees must
 * survive text and value round trips unchanged, and write_game_tree_json must match json::to_text
 * byte for byte. The readers must accept object and positional array forms and refuse bad input
 * with exact messages. read_node and node_text give node cases a valid base object that each case
 * extends. Errors from parse_game_tree_json carry a line and column; those from from_value do not.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/game_tree.h"
#include "domain/tree_builder.h"
#include "json/record.h"

namespace veltraxin::domain {
namespace {

// The pot of 100 and 1000 behind give the amounts checked below, such as the bet of 50 at
// root.0.1.
SpotConfig flop_spot() {
  SpotConfig spot;
  spot.pot_initial = 100;
  spot.stack_effective = 1000;
  spot.first_to_act = PlayerSide::OOP;
  spot.board = Board{{*parse_card("2c"), *parse_card("7d"), *parse_card("Ks")}, Street::Flop};
  return spot;
}

// A node with every required key; `extra` members are merged in (a
// member set to the text "<absent>" is removed).
std::string node_text(const std::string& extra_members) {
  std::string text =
      R"({"id":"root.0","active_player":"IP","pot":100,"stacks":[1000,1000],"actions":[],)"
      R"("children":{},"is_terminal":false,"depth":1,"history":[])";
  // Extra members come after the base ones, so a case can add optional keys or restate required
  // ones; an empty string gives the bare base node.
  if (!extra_members.empty()) text += "," + extra_members;
  return text + "}";
}

Result<GameTreeNode> read_node(const std::string& text) {
  // A parse error returns at once; only a parsed value reaches the node reader.
  VX_TRY(const json::Value value, json::parse(text));
  return json::from_value<GameTreeNode>(value);
}

TEST(GameTreeForm, text_and_value_round_trips_keep_every_field) {
  // At most two runout cards, no seed, turn only: the tree stays small but still holds chance
  // nodes and boards.
  const RunoutOptions runouts{2, std::nullopt, /*solve_turn=*/true, /*solve_river=*/false};
  // Two fractions, all-in allowed, two raises and a min_raise_fraction of 2.0, so no optional
  // field of the rule is null.
  const BetSizeRule rule{{0.5, 1.0}, true, 2, 2.0};
  const GameTree tree = build_game_tree(flop_spot(), rule, runouts);
  const std::string text = write_game_tree_json(tree);
  const Result<GameTree> from_text = parse_game_tree_json(text);
  ASSERT_TRUE(from_text.ok()) << from_text.error().message;
  EXPECT_EQ(*from_text, tree);
  // Writing the read tree must give the same text again, so key order and number forms are fixed.
  EXPECT_EQ(write_game_tree_json(*from_text), text);

  const Result<GameTree> from_value = json::from_value<GameTree>(json::to_value(tree));
  ASSERT_TRUE(from_value.ok()) << from_value.error().message;
  EXPECT_EQ(*from_value, tree);
}

// A runout tree's text is written in pieces on several threads; it must be
// the form's own text byte for byte, keys in byte order across the pieces,
// odd ids escaped as the form escapes them.
TEST(GameTreeForm, a_large_tree_is_written_exactly_as_the_form_writes_it) {
  const RunoutOptions runouts{5, std::nullopt, /*solve_turn=*/true, /*solve_river=*/true};
  // Five runout cards on both turn and river; the size assertion keeps the case from passing on a
  // tree too small to be written in pieces.
  GameTree tree = build_game_tree(flop_spot(), BetSizeRule{{0.5}, true, 1, 2.0}, runouts);
  ASSERT_GT(tree.nodes.size(), 4096u);
  tree.root_id = "root";
  // Copies of the root under ids that sort at the front, among the root's ids and after all of
  // them in byte order, several needing escapes, so piece edges and escaping are both checked.
  for (const std::string id : {"\x01\"quoted\"", "caf\xc3\xa9", "~last", "\\back"}) {
    GameTreeNode node = *tree.find("root");
    node.id = id;
    tree.nodes.emplace(id, std::move(node));
  }
  EXPECT_EQ(write_game_tree_json(tree), json::to_text(tree));
}

TEST(GameTreeForm, built_nodes_are_written_as_the_page_reads_them) {
  // root.0 is IP's first decision after OOP's check; root.0.1 is its second action, a bet.
  const GameTree tree = build_game_tree(flop_spot(), default_bet_size_rule());
  EXPECT_EQ(tree.find("root")->actions.front(), (Action{ActionKind::Check, {}, {}}));
  EXPECT_EQ(json::to_text(*tree.find("root.0"))
                .find(R"({"id":"root.0","active_player":"IP","pot":100,"stacks":[1000,1000],)"
                      R"("actions":[{"kind":"Check","amount":null,"pot_fraction":null},)"),
            0u);
  const GameTreeNode& bet = *tree.find("root.0.1");
  EXPECT_EQ(bet.history.back(), (Action{ActionKind::Bet, 50, 0.33}));
  const std::string bet_text = json::to_text(bet);
  // IP's 50 goes into the pot, 100 + 50 = 150, and comes off slot 0, the IP stack, 1000 - 50 =
  // 950.
  EXPECT_NE(bet_text.find(R"("pot":150,"stacks":[950,1000])"), std::string::npos) << bet_text;
  EXPECT_NE(bet_text.find(R"("history":[{"kind":"Check","amount":null,"pot_fraction":null},)"
                          R"({"kind":"Bet","amount":50,"pot_fraction":0.33}])"),
            std::string::npos);
  // Optional fields are written as null rather than left out.
  EXPECT_NE(bet_text.find(R"("terminal_kind":null,"board":null,"depth":2)"), std::string::npos);
  // A child key is the action kind alone, or kind and amount joined by a colon.
  EXPECT_NE(
      json::to_text(*tree.find("root")).find(R"("children":{"Check":"root.0","Bet:50":"root.1")"),
      std::string::npos);
}

TEST(GameTreeForm, node_reader_cases) {
  struct Case {
    std::string members;
    std::string error;  // empty: reads
  };
  // Stacks must be exactly two non-negative integers, depth must fit a byte, terminal kinds are
  // whole strings naming the folding side, and child keys need a known kind. The last two cases
  // read: optional fields may be null, and terminal_kind is not checked against is_terminal.
  const std::vector<Case> cases = {
      {R"("stacks":[100])", "invalid length 1, expected a tuple of size 2"},
      {R"("stacks":[100,200,300])", "invalid length 3, expected fewer elements in array"},
      {R"("stacks":[-1,5])", "invalid value: integer `-1`, expected u64"},
      {R"("stacks":7)", "invalid type: integer `7`, expected a tuple of size 2"},
      {R"("terminal_kind":"Fold:oop")",
       "unknown variant `Fold:oop`, expected one of `Fold:IP`, `Fold:OOP`, `Showdown`, `AllIn`"},
      {R"("terminal_kind":"Fold")",
       "unknown variant `Fold`, expected one of `Fold:IP`, `Fold:OOP`, `Showdown`, `AllIn`"},
      {R"("terminal_kind":{"Showdown":null})", "invalid type: map, expected a string"},
      {R"("depth":256)", "invalid value: integer `256`, expected u8"},
      {R"("children":{"Check:5":"x"})", "unknown action kind with amount: Check"},
      {R"("children":{"Bet:":"x"})", "cannot parse integer from empty string"},
      {R"("children":{"Bet:5":7})", "invalid type: integer `7`, expected a string"},
      {R"("children":[])", "invalid type: sequence, expected a map"},
      {R"("actions":[["Bet",100]])", "invalid length 2, expected struct Action with 3 elements"},
      {R"("actions":[7])", "invalid type: integer `7`, expected struct Action"},
      {R"("active_player":"BTN")", "unknown variant `BTN`, expected `IP` or `OOP`"},
      {R"("board":null,"terminal_kind":null)", ""},
      {R"("is_terminal":false,"terminal_kind":"Showdown")", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    // Later members replace the base ones in the parsed object.
    const Result<GameTreeNode> node = read_node(node_text(c.members));
    if (c.error.empty()) {
      EXPECT_TRUE(node.ok()) << node.error().message;
    } else {
      ASSERT_FALSE(node.ok());
      EXPECT_EQ(node.error().message, c.error);
    }
  }
}

TEST(GameTreeForm, node_values_read_as_written) {
  // id and stacks restate base members, so the later values win: id root.9, IP stack 1000, OOP
  // stack 400.
  const Result<GameTreeNode> node = read_node(node_text(
      R"("stacks":[1000,400],"terminal_kind":"Fold:OOP","children":{"Bet:100":"a","Bet:+100":"b","RunoutCard:0":"c"},"id":"root.9")"));
  ASSERT_TRUE(node.ok()) << node.error().message;
  EXPECT_EQ(node->stack_of(PlayerSide::IP), 1000u);
  EXPECT_EQ(node->stack_of(PlayerSide::OOP), 400u);
  EXPECT_EQ(node->terminal_kind, TerminalKind::FoldOop);
  EXPECT_EQ(node->id, "root.9");
  EXPECT_FALSE(node->board.has_value());
  // "Bet:+100" sorts before "Bet:100", so the later one in the walk wins.
  EXPECT_EQ(node->children.size(), 2u);
  // A RunoutCard key carries a card index as its amount, here 0.
  EXPECT_EQ(node->children.at(ActionKey{ActionKind::Bet, 100}), "a");
  EXPECT_EQ(node->children.at(ActionKey{ActionKind::RunoutCard, 0}), "c");
}

TEST(GameTreeForm, node_missing_keys_in_declaration_order) {
  // The first missing field in declaration order is named. With only id and pot, active_player
  // comes before stacks; terminal_kind and board may be absent, so depth is named.
  EXPECT_EQ(read_node("{}").error().message, "missing field `id`");
  EXPECT_EQ(read_node(R"({"id":"x","pot":1})").error().message, "missing field `active_player`");
  EXPECT_EQ(read_node(R"({"id":"x","active_player":"IP","pot":1,"stacks":[1,1],"actions":[],)"
                      R"("children":{},"is_terminal":true,"history":[]})")
                .error()
                .message,
            "missing field `depth`");
  // The array form must hold all 11 fields.
  EXPECT_EQ(read_node("[]").error().message,
            "invalid length 0, expected struct GameTreeNode with 11 elements");
}

TEST(GameTreeForm, tree_reader_cases) {
  // The rule leaves out min_raise_fraction, which the object form allows.
  const std::string rule = R"({"pot_fractions":[0.5],"allow_all_in":true,"max_raises":2})";
  struct Case {
    std::string text;
    std::string error;
  };
  // bet_size_rules holds one rule. Wrapped in an array, it is read as the rule's positional form,
  // whose first element, pot_fractions, must be a sequence but meets the rule object instead.
  // max_depth must be an integer that fits a byte, so 3.0 is refused as well.
  const std::vector<Case> cases = {
      {R"({"root_id":"root","nodes":{},"bet_size_rules":)" + rule + R"(,"max_depth":0})", ""},
      {R"({"root_id":"root","nodes":{},"bet_size_rules":[)" + rule + R"(],"max_depth":0})",
       "invalid type: map, expected a sequence at line 1 column 47"},
      {R"({"root_id":"root","nodes":{},"bet_size_rules":)" + rule + R"(,"max_depth":300})",
       "invalid value: integer `300`, expected u8 at line 1 column 120"},
      {R"({"root_id":"root","nodes":{},"bet_size_rules":)" + rule + R"(,"max_depth":3.0})",
       "invalid type: floating point `3.0`, expected u8 at line 1 column 120"},
      {R"({"nodes":[],"root_id":"root"})",
       "invalid type: sequence, expected a map at line 1 column 9"},
      {R"({"nodes":{}})", "missing field `root_id` at line 1 column 12"},
      {R"(["root",{},)" + rule + "]",
       "invalid length 3, expected struct GameTree with 4 elements at line 1 column 70"},
      {R"({"root_id":"root","nodes":{"a":{"id":"a","active_player":"IP","pot":1,"stacks":[1,1],"actions":[],"children":{"Raises":"b"},"is_terminal":false,"depth":0,"history":[]}},"bet_size_rules":)" +
           rule + R"(,"max_depth":0})",
       "unknown action kind: Raises at line 1 column 118"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<GameTree> tree = parse_game_tree_json(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(tree.ok()) << tree.error().message;
    } else {
      ASSERT_FALSE(tree.ok());
      EXPECT_EQ(tree.error().message, c.error);
    }
  }
}

TEST(ActionForm, reader_and_writer_cases) {
  struct Case {
    std::string text;
    std::string error;  // empty: reads and is written back as `written`
    std::string written;
  };
  // A missing amount or pot_fraction reads as null in the object form, but the array form needs
  // all three. Kinds are case-sensitive strings, and an integer pot_fraction is written back as
  // 1.0.
  const std::vector<Case> cases = {
      {R"({"kind":"Fold"})", "", R"({"kind":"Fold","amount":null,"pot_fraction":null})"},
      {R"(["Bet",100,0.5])", "", R"({"kind":"Bet","amount":100,"pot_fraction":0.5})"},
      {R"({"kind":"Bet","pot_fraction":1})", "",
       R"({"kind":"Bet","amount":null,"pot_fraction":1.0})"},
      {R"(["Bet",100])", "invalid length 2, expected struct Action with 3 elements", ""},
      {R"({"kind":"bet"})",
       "unknown variant `bet`, expected one of `Check`, `Bet`, `Call`, `Raise`, `Fold`, `Donk`, "
       "`AllIn`, `RunoutCard`",
       ""},
      {R"({"kind":{"Bet":null}})", "invalid type: map, expected a string", ""},
      {R"({"kind":1})", "invalid type: integer `1`, expected a string", ""},
      {R"({"kind":"Bet","amount":-5})", "invalid value: integer `-5`, expected u64", ""},
      {R"({"kind":"Bet","amount":5.5})", "invalid type: floating point `5.5`, expected u64", ""},
      {R"({"amount":5})", "missing field `kind`", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Action> action = json::from_value<Action>(*json::parse(c.text));
    if (c.error.empty()) {
      ASSERT_TRUE(action.ok()) << action.error().message;
      EXPECT_EQ(json::to_text(*action), c.written);
    } else {
      ASSERT_FALSE(action.ok());
      EXPECT_EQ(action.error().message, c.error);
    }
  }
}

TEST(BetSizeRuleForm, reader_and_writer_cases) {
  struct Case {
    std::string text;
    std::string error;
    std::string written;
  };
  // min_raise_fraction may be left out of an object but not out of an array; integer fractions are
  // written back with a decimal point, and max_raises must fit a byte.
  const std::vector<Case> cases = {
      {R"({"pot_fractions":[0.5],"allow_all_in":true,"max_raises":2})", "",
       R"({"pot_fractions":[0.5],"allow_all_in":true,"max_raises":2,"min_raise_fraction":null})"},
      {R"({"pot_fractions":[],"allow_all_in":false,"max_raises":0,"min_raise_fraction":2})", "",
       R"({"pot_fractions":[],"allow_all_in":false,"max_raises":0,"min_raise_fraction":2.0})"},
      {R"([[0.33,1],true,3,null])", "",
       R"({"pot_fractions":[0.33,1.0],"allow_all_in":true,"max_raises":3,"min_raise_fraction":null})"},
      {R"({"pot_fractions":[0.5],"allow_all_in":true,"max_raises":256})",
       "invalid value: integer `256`, expected u8", ""},
      {R"({"pot_fractions":[0.5],"max_raises":2})", "missing field `allow_all_in`", ""},
      {R"({"pot_fractions":[0.5],"allow_all_in":true})", "missing field `max_raises`", ""},
      {R"({"pot_fractions":0.5,"allow_all_in":true,"max_raises":2})",
       "invalid type: floating point `0.5`, expected a sequence", ""},
      {R"([[0.5],true,2])", "invalid length 3, expected struct BetSizeRule with 4 elements", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<BetSizeRule> rule = json::from_value<BetSizeRule>(*json::parse(c.text));
    if (c.error.empty()) {
      ASSERT_TRUE(rule.ok()) << rule.error().message;
      EXPECT_EQ(json::to_text(*rule), c.written);
    } else {
      ASSERT_FALSE(rule.ok());
      EXPECT_EQ(rule.error().message, c.error);
    }
  }
}

}  // namespace
}  // namespace veltraxin::domain
