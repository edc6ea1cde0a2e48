/*
 * Pins the text and index forms of cards, card pairs and hand classes, the deck order, and the
 * array slot each player side maps to. Suits are numbered c=0, d=1, h=2, s=3, as the Card values
 * in the cases show.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "domain/card.h"
#include "domain/combo.h"
#include "domain/hand_class.h"
#include "domain/player_side.h"

namespace veltraxin::domain {
namespace {

// Only for texts known to be valid: value() throws std::bad_optional_access on a refused text.
Card C(const char* text) {
  return parse_card(text).value();
}

TEST(CardText, ParseCardAcceptsRankInEitherCaseButOnlyLowerCaseSuits) {
  struct Case {
    std::string text;
    std::optional<Card> expected;
  };
  // Ranks are read in either case, but the suit must be one lower-case letter and the text exactly
  // two bytes, so 10h, A and Ahh fail.
  const std::vector<Case> cases = {
      {"Ah", Card{14, 2}},         {"ah", Card{14, 2}}, {"AH", std::nullopt},  {"Td", Card{10, 1}},
      {"td", Card{10, 1}},         {"2c", Card{2, 0}},  {"10h", std::nullopt}, {"A", std::nullopt},
      {"Ahh", std::nullopt},       {"", std::nullopt},  {"1c", std::nullopt},  {"Ax", std::nullopt},
      {"A\xC3\xA9", std::nullopt},  // A followed by a two-byte character
  };
  for (const Case& c : cases) EXPECT_EQ(parse_card(c.text), c.expected) << c.text;
}

TEST(CardText, IndexOrdersRankFirstThenSuit) {
  // The index is (rank - 2) * 4 + suit: Kh gives 11 * 4 + 2 = 46, and 42 maps back to rank 12,
  // suit 2, which is Qh.
  EXPECT_EQ(card_index(C("2c")), 0);
  EXPECT_EQ(card_index(C("2s")), 3);
  EXPECT_EQ(card_index(C("3c")), 4);
  EXPECT_EQ(card_index(C("Kh")), 46);
  EXPECT_EQ(card_index(C("As")), 51);
  for (int i = 0; i < kDeckSize; ++i) EXPECT_EQ(card_index(card_from_index(i)), i);
  EXPECT_EQ(format_card(card_from_index(42)), "Qh");
}

TEST(CardText, CardListSkipsTextsThatAreNoCard) {
  const std::vector<std::string> texts = {"Ah", "xx", "Kd"};
  EXPECT_EQ(parse_card_list(texts), (std::vector<Card>{C("Ah"), C("Kd")}));
}

TEST(CardText, FullDeckRunsSuitBySuitWithRanksAscending) {
  // The deck runs suit by suit, so deck[13] starts the diamonds; this differs from the rank-first
  // index order.
  std::vector<Card> deck = build_full_deck();
  ASSERT_EQ(deck.size(), 52u);
  EXPECT_EQ(deck[0], C("2c"));
  EXPECT_EQ(deck[1], C("3c"));
  EXPECT_EQ(deck[2], C("4c"));
  EXPECT_EQ(deck[12], C("Ac"));
  EXPECT_EQ(deck[13], C("2d"));
  EXPECT_EQ(deck[50], C("Ks"));
  EXPECT_EQ(deck[51], C("As"));
  std::uint64_t seen = 0;
  // Each card sets its own bit, so the deck fills exactly the low 52 bits.
  for (Card card : deck) seen |= card_bit(card);
  EXPECT_EQ(seen, (std::uint64_t{1} << 52) - 1);
}

TEST(CardText, RankSpanKeepsOnlyValidRanks) {
  // The span is inclusive and clipped to ranks 2 to 14, and empty when its low end exceeds its
  // high end.
  EXPECT_EQ(collect_rank_span(2, 14).size(), 13u);
  EXPECT_EQ(collect_rank_span(0, 3), (std::vector<std::uint8_t>{2, 3}));
  EXPECT_EQ(collect_rank_span(13, 20), (std::vector<std::uint8_t>{13, 14}));
  EXPECT_TRUE(collect_rank_span(9, 5).empty());
}

TEST(BoardKey, SortsIndicesAndKeepsDuplicates) {
  // Ks, 2c and Qh have indices 47, 0 and 42; the key sorts them and joins them with '-'.
  const std::vector<Card> board = {C("Ks"), C("2c"), C("Qh")};
  EXPECT_EQ(board_cache_key(board), "0-42-47");
  EXPECT_EQ(board_cache_key({}), "");
  const std::vector<Card> repeated = {C("As"), C("As")};
  EXPECT_EQ(board_cache_key(repeated), "51-51");
}

TEST(ComboKey, ParsesEitherOrderToLowerIndexFirst) {
  struct Case {
    std::string text;
    std::optional<std::string> key;
  };
  // The lower index is stored first: in AhKd, Kd is 45 and Ah is 50, so it formats as KdAh.
  const std::vector<Case> cases = {
      {"AhKd", "KdAh"},
      {"KdAh", "KdAh"},
      {"AsKh", "KhAs"},
      {"2d2c", "2c2d"},
      {"ackd", "KdAc"},  // lower-case ranks are fine
      {"AhAh", "AhAh"},  // parses, although it is no real combo
      {"AhK", std::nullopt},
      {"AhKdx", std::nullopt},
      {"AhKD", std::nullopt},
      {"XxYy", std::nullopt},
      {"A\xC3\xA9"
       "d",
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto combo = parse_combo_key(c.text);
    ASSERT_EQ(combo.has_value(), c.key.has_value()) << c.text;
    if (combo) {
      EXPECT_EQ(format_card_pair_label(*combo), *c.key) << c.text;
    }
  }
}

TEST(HandClass, LabelsFromShownCards) {
  struct Case {
    std::vector<std::string> cards;
    std::optional<std::string> label;
  };
  // The higher rank comes first, then s for matching suits or o otherwise, and nothing for a pair;
  // exactly two cards are required.
  const std::vector<Case> cases = {
      {{"Ah", "Kh"}, "AKs"},
      {{"kd", "AS"}, "AKo"},
      {{"7c", "7d"}, "77"},
      {{"2h", "3H"}, "32s"},
      {{"Th", "9c"}, "T9o"},
      {{"Ah"}, std::nullopt},
      {{"Ah", "Kh", "Qh"}, std::nullopt},
      {{"Ah", "10h"}, std::nullopt},
      {{"Ah", "Kx"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(combo_class_label(c.cards), c.label);
}

TEST(HandClass, ClassCardTextIsLenientAboutSuitCase) {
  for (const char* text : {"Ah", "ah", "AH", "aH"}) {
    auto parsed = parse_class_card_text(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->rank, 14);
    EXPECT_EQ(parsed->suit, 'h');
  }
  EXPECT_FALSE(parse_class_card_text("10h"));
  EXPECT_EQ(class_label_of(C("Kh"), C("As")), "AKo");
}

TEST(PlayerSideSlots, StacksFollowSideCodesRangesListOopFirst) {
  // Stack slots follow the enum values with IP first, while range slots put OOP first.
  EXPECT_EQ(static_cast<int>(PlayerSide::IP), 0);
  EXPECT_EQ(static_cast<int>(PlayerSide::OOP), 1);
  EXPECT_EQ(stack_slot(PlayerSide::IP), 0u);
  EXPECT_EQ(stack_slot(PlayerSide::OOP), 1u);
  EXPECT_EQ(range_slot(PlayerSide::OOP), 0u);
  EXPECT_EQ(range_slot(PlayerSide::IP), 1u);
  EXPECT_EQ(opponent_of(PlayerSide::IP), PlayerSide::OOP);
}

}  // namespace
}  // namespace veltraxin::domain
