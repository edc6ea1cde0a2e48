/*
 * Checks that parse_tournament_board_cards reads each text into a Card, accepts an empty list, and
 * on refusal reports only the first text that is no card.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/board_cards.h"

namespace veltraxin::domain {
namespace {

TEST(TournamentBoardCards, reads_every_card_or_names_the_first_bad_one) {
  auto three = parse_tournament_board_cards(std::vector<std::string>{"Ah", "kd", "2c"});
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(*three, (std::vector<Card>{{14, 2}, {13, 1}, {2, 0}}));

  auto empty = parse_tournament_board_cards(std::vector<std::string>{});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  // Unlike parse_card_list, nothing is skipped: 'Zz' is also bad, yet the message names only 'Xx'.
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused{
      {{"Ah", "Xx", "Zz"}, "Invalid board card 'Xx'"},
      {{"AH"}, "Invalid board card 'AH'"},
      {{"10h"}, "Invalid board card '10h'"},
      {{""}, "Invalid board card ''"},
  };
  for (const auto& [texts, message] : refused) {
    auto cards = parse_tournament_board_cards(texts);
    ASSERT_FALSE(cards.ok()) << message;
    EXPECT_EQ(cards.error().message, message);
  }
}

}  // namespace
}  // namespace veltraxin::domain
