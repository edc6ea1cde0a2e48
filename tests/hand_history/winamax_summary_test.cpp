/*
 * Checks the tournament-summary reader. is_winamax_tournament_summary decides from the first line
 * alone whether text is a summary. parse_winamax_tournament_summary takes the id from that line,
 * and the amount and currency sign from the first line that starts with Prizepool, leading blanks
 * aside. Any piece that does not read gives no summary at all, and amounts are kept in whole cents
 * that clamp at the int64 maximum.
 */
#include "hand_history/winamax_summary.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace veltraxin::hand_history {
namespace {

const std::string kEuro = "\xE2\x82\xAC";
const std::string kNoBreakSpace = "\xC2\xA0";
const std::string kFirstLine = "Winamax Poker - Tournament summary : Freeroll(123456)\n";

// The marker may sit anywhere on the first line, and a CRLF ending still ends that line, but the
// match is case-sensitive and later lines are never consulted.
TEST(WinamaxSummary, RecognisedByItsFirstLineOnly) {
  EXPECT_TRUE(is_winamax_tournament_summary(kFirstLine));
  EXPECT_TRUE(is_winamax_tournament_summary("x Winamax Poker - Tournament summary\r\nrest"));
  EXPECT_FALSE(is_winamax_tournament_summary(""));
  EXPECT_FALSE(is_winamax_tournament_summary("Hand #1\nWinamax Poker - Tournament summary\n"));
  EXPECT_FALSE(is_winamax_tournament_summary("winamax poker - tournament summary\n"));
}

TEST(WinamaxSummary, ReadsTheIdThePrizePoolAndItsCurrencySign) {
  struct Case {
    std::string text;
    std::optional<WinamaxTournamentSummary> expected;
  };
  // A missing currency means no sign followed the number.
  const auto summary = [](std::string id, std::optional<std::string> currency, std::int64_t cents) {
    return std::optional(WinamaxTournamentSummary{std::move(id), std::move(currency), cents});
  };
  const std::string first = kFirstLine;
  // Amounts take a space or a no-break space between thousands and a comma as the decimal point,
  // then scale to cents: 12,5 becomes 1250 and a bare 250 becomes 25000. 0.005 still makes 1 cent
  // while 0.004 gives no summary. Only the leading number counts, so 10 : 20 gives 1000, and of
  // two signs after it the later one is kept. The id must be digits in the last bracket pair, so
  // (special)(42) gives 42.
  const std::vector<Case> cases = {
      {first + "Prizepool : 1 000,00 " + kEuro + "\n", summary("123456", kEuro, 100000)},
      {first + "Prizepool : 1" + kNoBreakSpace + "000,00 " + kEuro + "\n",
       summary("123456", kEuro, 100000)},
      {first + "Buy-In : 5\nPrizepool : 12,5$\r\n", summary("123456", "$", 1250)},
      {first + "Prizepool : 250", summary("123456", std::nullopt, 25000)},
      {first + "Prizepool : 1 234,56", summary("123456", std::nullopt, 123456)},
      {first + "Prizepool : 1,234.56", std::nullopt},  // the comma is always a decimal point
      {first + "Prizepool : 0.005", summary("123456", std::nullopt, 1)},
      {first + "Prizepool : 0.004", std::nullopt},
      {first + "Prizepool : 0,004" + kEuro, std::nullopt},
      {first + "Prizepool : 5$ " + kEuro, summary("123456", kEuro, 500)},
      {first + "Prizepool : 10 : 20", summary("123456", std::nullopt, 1000)},
      {first + " \tPrizepool : 3", summary("123456", std::nullopt, 300)},
      {first + "PrizePool : 3", std::nullopt},
      {first + "Prizepool 300\nPrizepool : 3", std::nullopt},  // no later line is searched
      {first + "Prizepool : free", std::nullopt},
      {first + "Prizepool : .", std::nullopt},
      {first + "Prizepool : .5", summary("123456", std::nullopt, 50)},
      {first + "Prizepool : 7.", summary("123456", std::nullopt, 700)},
      {first + "Prizepool : " + std::string(400, '0') + "1", summary("123456", std::nullopt, 100)},
      {first + "Prizepool : 0." + std::string(400, '0') + "1", std::nullopt},
      {first, std::nullopt},
      {"Winamax Poker - Tournament summary : Freeroll (special)(42)\nPrizepool : 1",
       summary("42", std::nullopt, 100)},
      {"Winamax Poker - Tournament summary : Freeroll(123)(special)\nPrizepool : 1", std::nullopt},
      {"Winamax Poker - Tournament summary : Freeroll()\nPrizepool : 1", std::nullopt},
      {"Winamax Poker - Tournament summary : Freeroll\nPrizepool : 1", std::nullopt},
      {"Winamax Poker - Tournament summary : Freeroll)(7\nPrizepool : 1", std::nullopt},
      {"Prizepool : 1\nWinamax Poker - Tournament summary : Freeroll(7)", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_winamax_tournament_summary(c.text), c.expected) << c.text;
  }
}

// Four hundred nines would wrap a 64-bit count, so the pool is pinned at the maximum instead.
TEST(WinamaxSummary, AHugePrizePoolSaturatesInsteadOfWrapping) {
  auto nines = parse_winamax_tournament_summary(
      kFirstLine + "Prizepool : " + std::string(400, '9') + " " + kEuro);
  ASSERT_TRUE(nines.has_value());
  EXPECT_EQ(nines->prize_pool_cents, std::numeric_limits<std::int64_t>::max());

  // Just beyond the signed range in cents, and far beyond it while still finite.
  for (const std::string& amount :
       std::vector<std::string>{"92233720368547758.08", "1" + std::string(300, '0')}) {
    // INT64_MAX is 9223372036854775807, so 92233720368547758.08 is 9223372036854775808 cents, the
    // first value that no longer fits.
    auto parsed = parse_winamax_tournament_summary(kFirstLine + "Prizepool : " + amount);
    ASSERT_TRUE(parsed.has_value()) << amount;
    EXPECT_EQ(parsed->prize_pool_cents, std::numeric_limits<std::int64_t>::max()) << amount;
  }
}

}  // namespace
}  // namespace veltraxin::hand_history
