/*
 * Tests assign_table_positions, which labels seated players clockwise from the button seat, and
 * validate_imported_hand, which returns one message per failing rule in a fixed order. seated
 * builds players named after their seats, and labels joins name=position pairs into a single
 * string for comparison.
 */
#include "hand_history/hand_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltraxin::hand_history {
namespace {

std::vector<ImportedPlayer> seated(std::initializer_list<int> seats) {
  std::vector<ImportedPlayer> players;
  for (int seat : seats) {
    players.push_back({static_cast<std::uint8_t>(seat), "p" + std::to_string(seat)});
  }
  return players;
}

std::string labels(const std::vector<ImportedPosition>& positions) {
  std::string text;
  for (const auto& p : positions) text += p.player_name + "=" + p.position + " ";
  return text;
}

TEST(TablePositions, labels_run_clockwise_from_the_button) {
  struct Case {
    std::vector<ImportedPlayer> players;
    std::optional<std::uint8_t> button;
    std::string expected;
  };
  std::vector<ImportedPlayer> with_unseated = seated({2, 5});
  with_unseated.push_back({std::nullopt, "ghost"});
  // Heads-up, the button gets no SB and the other player is BB. Of eleven players only ten get a
  // label, so p11 gets none. An unseated player is dropped. A button on an empty seat, no button,
  // or a single player gives no labels at all.
  const Case cases[] = {
      {seated({1, 3, 6}), 6, "p6=BTN p1=SB p3=BB "},
      {seated({2, 5}), 5, "p5=BTN p2=BB "},
      {seated({1, 2, 3, 4, 5, 6}), 4, "p4=BTN p5=SB p6=BB p1=UTG p2=HJ p3=CO "},
      {seated({1, 2, 3, 4, 5, 6, 7, 8, 9}), 1,
       "p1=BTN p2=SB p3=BB p4=UTG p5=UTG1 p6=MP p7=LJ p8=HJ p9=CO "},
      {seated({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), 1,
       "p1=BTN p2=SB p3=BB p4=UTG p5=UTG1 p6=UTG2 p7=MP p8=LJ p9=HJ p10=CO "},
      {with_unseated, 2, "p2=BTN p5=BB "},
      {seated({1, 3}), 4, ""},
      {seated({1, 3}), std::nullopt, ""},
      {seated({1}), 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(labels(assign_table_positions(c.players, c.button)), c.expected) << c.expected;
  }
}

TEST(HandValidation, every_failing_rule_is_named_in_order) {
  ImportedHand empty;
  // Text made only of spaces, a tab or a no-break space counts as missing.
  empty.hand_id = " \t";
  empty.hero_name = "\xC2\xA0";
  // Messages follow the rule order: room, handId, heroName, stakes, players, stacks, rawText,
  // parserVersion.
  EXPECT_EQ(
      validate_imported_hand(empty),
      (std::vector<std::string>{"room is required", "handId is required", "heroName is required",
                                "stakes is required", "players must contain at least one player",
                                "stacks must contain at least one entry", "rawText is required",
                                "parserVersion is required"}));

  ImportedHand almost;
  almost.room = PokerRoom::PokerStars;
  almost.hand_id = "1";
  almost.hero_name = "Hero";
  almost.stakes = "1/2";
  almost.players = {{std::uint8_t{1}, "Hero"}};
  almost.raw_text = "x";
  almost.parser_version = "v";
  EXPECT_EQ(validate_imported_hand(almost),
            (std::vector<std::string>{"stacks must contain at least one entry"}));
  // A single stack entry satisfies the last rule.
  almost.stacks = {{"Hero", 1.0}};
  EXPECT_TRUE(validate_imported_hand(almost).empty());

  // No hand deals past the river, seats a player twice or two players in one
  // seat: a hand that does holds the lines of two.
  struct Case {
    std::vector<std::string> board;
    std::vector<ImportedPlayer> players;
    std::vector<std::string> messages;
  };
  const std::vector<std::string> river{"2c", "7h", "Ts", "3d", "9s"};
  const std::vector<std::string> six{"2c", "7h", "Ts", "3d", "9s", "Ah"};
  const std::vector<ImportedPlayer> heads_up{{1, "Hero"}, {2, "Keltu :D"}};
  // A name seated once and again unseated counts as seated twice, while two unseated players share
  // no seat. With several faults the order is duplicate name, shared seat, then board.
  const Case cases[] = {
      {river, heads_up, {}},
      {six, heads_up, {"board must hold at most 5 cards"}},
      {river,
       {{1, "Hero"}, {2, "Keltu :D"}, {3, "Keltu :D"}},
       {"players must not seat 'Keltu :D' twice"}},
      {river, {{1, "Hero"}, {std::nullopt, "Hero"}}, {"players must not seat 'Hero' twice"}},
      {river,
       {{1, "Hero"}, {2, "Keltu :D"}, {1, "Alice"}, {std::nullopt, "Bob"}},
       {"players must not share seat 1"}},
      {river, {{1, "Hero"}, {std::nullopt, "Alice"}, {std::nullopt, "Bob"}}, {}},
      {six,
       {{1, "Hero"}, {2, "Keltu :D"}, {1, "Hero"}, {2, "Keltu :D"}},
       {"players must not seat 'Hero' twice", "players must not share seat 1",
        "board must hold at most 5 cards"}},
  };
  for (const Case& c : cases) {
    // Each case starts from the valid hand, so only its own board and players can fail.
    ImportedHand hand = almost;
    hand.board = c.board;
    hand.players = c.players;
    EXPECT_EQ(validate_imported_hand(hand), c.messages) << c.players.size() << " players";
  }
}

}  // namespace
}  // namespace veltraxin::hand_history
