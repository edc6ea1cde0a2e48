/*
 * Tests the text helpers the hand parsers use: extracting text between markers, money amounts,
 * card and board tokens, seat numbers, line splitting, white space, keeping only dealt streets,
 * and joining validation errors.
 */
#include "hand_history/hand_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace veltraxin::hand_history {
namespace {

using Cards = std::vector<std::string>;

TEST(HandText, text_between_takes_the_first_pair_in_order) {
  // The first opening marker is paired with the first closing marker after it.
  EXPECT_EQ(text_between("a (b) (c)", "(", ")"), "b");
  // Only a closing marker after the opening one counts, so ") (b" finds nothing.
  EXPECT_EQ(text_between("a ) (b", "(", ")"), std::nullopt);
  EXPECT_EQ(text_between("abc(", "(", ")"), std::nullopt);
  EXPECT_EQ(text_between("a()", "(", ")"), "");
}

TEST(HandText, money_amounts_read_like_float_literals) {
  struct Case {
    std::string_view text;
    double expected;
  };
  // Dollar signs, thousands commas and surrounding spaces are removed. The rest is read as a float
  // literal, including sign, exponent, a bare leading or trailing point, NaN and Infinity.
  const Case amounts[] = {
      {"$1,234.50", 1234.5}, {" 0.02 ", 0.02}, {"$$5", 5.0}, {"1e3", 1000.0},
      {"-5", -5.0},          {".5", 0.5},      {"5.", 5.0},  {"+2", 2.0},
  };
  for (const auto& c : amounts) {
    auto amount = parse_money_amount(c.text);
    ASSERT_TRUE(amount.ok()) << c.text;
    EXPECT_EQ(*amount, c.expected) << c.text;
  }
  EXPECT_TRUE(std::isnan(*parse_money_amount("NaN")));
  EXPECT_TRUE(std::isinf(*parse_money_amount("-Infinity")));

  struct Refusal {
    std::string_view text;
    std::string_view error;
  };
  // The error quotes the input as given. If nothing is left after removal the text is "empty
  // string". A euro sign, a space after the dollar, a trailing word, a bare exponent or a lone
  // point is an invalid literal.
  const Refusal refusals[] = {
      {"", "Invalid money amount '': cannot parse float from empty string"},
      {" $ ", "Invalid money amount ' $ ': cannot parse float from empty string"},
      {"\xE2\x82\xAC"
       "2.50",
       "Invalid money amount '\xE2\x82\xAC"
       "2.50': invalid float literal"},
      {"$ 5", "Invalid money amount '$ 5': invalid float literal"},
      {"5 chips", "Invalid money amount '5 chips': invalid float literal"},
      {"1e", "Invalid money amount '1e': invalid float literal"},
      {".", "Invalid money amount '.': invalid float literal"},
  };
  for (const auto& r : refusals) {
    auto amount = parse_money_amount(r.text);
    ASSERT_FALSE(amount.ok()) << r.text;
    EXPECT_EQ(amount.error().message, r.error);
  }
}

TEST(HandText, cards_seats_and_lines) {
  EXPECT_EQ(parse_card_tokens("[ Ah  Kd ]"), (Cards{"Ah", "Kd"}));
  EXPECT_EQ(parse_card_tokens("   "), Cards{});
  // Bracket groups are concatenated in order.
  EXPECT_EQ(parse_board_cards("*** TURN *** [Ah Kd 7c] [2s]"), (Cards{"Ah", "Kd", "7c", "2s"}));
  // A group without a closing bracket is dropped.
  EXPECT_EQ(parse_board_cards("*** RIVER *** [Ah Kd] [2s"), (Cards{"Ah", "Kd"}));

  EXPECT_EQ(parse_seat_number("+7"), 7);
  EXPECT_EQ(parse_seat_number("007"), 7);
  EXPECT_EQ(parse_seat_number("255"), 255);
  // A seat is 0 to 255 in digits only, with an optional leading plus and leading zeros. Spaces,
  // minus, trailing letters and overflow are refused.
  for (std::string_view bad : {"256", " 3", "", "+", "-1", "3a"}) {
    EXPECT_EQ(parse_seat_number(bad), std::nullopt) << bad;
  }

  // LF and CRLF both end a line, inner empty lines stay, and a final line end adds no empty line.
  EXPECT_EQ(split_lines("a\r\nb\n\nc\n"), (std::vector<std::string_view>{"a", "b", "", "c"}));
  EXPECT_TRUE(split_lines("").empty());
  // No-break and ideographic spaces count as white space.
  EXPECT_EQ(trim_white_space("\xC2\xA0 x \xE3\x80\x80"), "x");
  EXPECT_TRUE(is_blank("\t \xE3\x80\x80"));
  EXPECT_TRUE(is_blank(""));
  // Text anywhere, or a white-space character cut short, is not blank.
  for (std::string_view text : {" x", "x\xC2\xA0", "\xC2\xA0\xC2", " \xE2\x80"}) {
    EXPECT_FALSE(is_blank(text)) << text;
  }
}

TEST(HandText, only_the_streets_the_board_reached_stay) {
  std::vector<ImportedStreetActions> groups{{ActionStreet::Preflop, {}},
                                            {ActionStreet::Flop, {}},
                                            {ActionStreet::Turn, {}},
                                            {ActionStreet::River, {}},
                                            {ActionStreet::Summary, {}}};
  // A board of 4 cards keeps preflop, flop and turn. River and Summary are dropped, and a board of
  // 0 keeps only preflop.
  auto kept = retain_dealt_streets(groups, 4);
  std::vector<ActionStreet> streets;
  for (const auto& g : kept) streets.push_back(g.street);
  EXPECT_EQ(streets, (std::vector<ActionStreet>{ActionStreet::Preflop, ActionStreet::Flop,
                                                ActionStreet::Turn}));
  EXPECT_EQ(retain_dealt_streets(groups, 0).size(), 1u);
  // Errors are joined with "; ".
  EXPECT_EQ(join_validation_errors({"a", "b", "c"}), "a; b; c");
}

}  // namespace
}  // namespace veltraxin::hand_history
