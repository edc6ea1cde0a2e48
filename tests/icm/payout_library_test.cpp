/*
 * Checks the built-in payout library. Reading the embedded JSON text yields a comment and a list
 * of structures, and the built-in library is that list with each payout list rescaled to sum to
 * one. Lookup needs an exact site and format, and matches an entry with a buy-in only when the
 * requested buy-in is within twenty percent of it. The file also covers the JSON forms of entries
 * and files, the parsing of a stored list of numbers, and sorting payouts in the total order,
 * where +0.0 ranks above -0.0.
 */
#include "icm/payout_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "support/json_outcomes.h"

namespace veltraxin::icm {
namespace {

using testing::text_outcome;

// The text is pinned by its length and its line endings: the first newline comes right after a
// carriage return, and there are as many carriage returns as newlines.
TEST(PayoutLibraryDocument, IsTheEightEntryCrlfDocument) {
  std::string_view document = builtin_payout_library_document();
  EXPECT_EQ(document.size(), 4594u);
  EXPECT_EQ(document.find("\n"), document.find("\r\n") + 1);
  EXPECT_EQ(std::count(document.begin(), document.end(), '\n'),
            std::count(document.begin(), document.end(), '\r'));

  auto file = parse_payout_library_json(document);
  ASSERT_TRUE(file.ok()) << file.error().message;
  EXPECT_TRUE(file->comment.starts_with("Builtin tournament payout library."));
  const std::vector<std::array<std::string, 3>> expected = {
      {"pokerstars", "ps-mtt-top15", "MttRegular"},
      {"pokerstars", "ps-mystery-bounty-pko", "Pko"},
      {"pokerstars", "ps-satellite-step", "Satellite"},
      {"winamax", "wina-mtt-top18", "MttRegular"},
      {"winamax", "wina-knockout-pko", "Pko"},
      {"winamax", "wina-satellite", "Satellite"},
      {"winamax", "wina-expresso-wta", "SpinAndGo"},
      {"pokerstars", "ps-spin-and-go-wta", "SpinAndGo"},
  };
  // Entries keep their document order, and none of them carries a buy-in.
  ASSERT_EQ(file->structures.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const LibraryEntry& entry = file->structures[i];
    EXPECT_EQ((std::array<std::string, 3>{entry.site, entry.match_key, entry.format}), expected[i]);
    EXPECT_FALSE(entry.buyin_cents.has_value()) << entry.match_key;
  }
  // The document keeps the lobbies' rounded figures; none of the lists sums to 1.
  const std::vector<std::pair<std::size_t, double>> sums = {
      {0, 0.907}, {1, 0.857}, {3, 0.939}, {4, 0.861}};
  for (auto [index, sum] : sums) {
    const auto& payouts = file->structures[index].payouts_pct;
    EXPECT_NEAR(std::accumulate(payouts.begin(), payouts.end(), 0.0), sum, 1e-12) << index;
  }
  // Satellite entries give a seat count and a seat value in cents, and PKO entries give an initial
  // bounty share of one half.
  EXPECT_EQ(file->structures[2].seats_paid, 9);
  EXPECT_EQ(file->structures[2].seat_value_cents, 10900);
  EXPECT_EQ(file->structures[5].seats_paid, 5);
  EXPECT_EQ(file->structures[5].seat_value_cents, 5500);
  EXPECT_EQ(file->structures[1].bounty_initial_pct, 0.5);
  EXPECT_EQ(file->structures[4].bounty_initial_pct, 0.5);
}

TEST(PayoutLibrary, BuiltInListsAreRescaledToSumOne) {
  auto library = builtin_payout_library();
  ASSERT_EQ(library.size(), 8u);
  EXPECT_EQ(library[0].payouts_pct.size(), 26u);
  // The first entry's top prize is its raw share divided by that entry's raw sum of 0.907.
  EXPECT_EQ(library[0].payouts_pct[0], 0.22050716648291063);
  for (const LibraryEntry& entry : library) {
    // Any entry with an empty list must be a satellite, and its list stays empty.
    if (entry.payouts_pct.empty()) {
      EXPECT_EQ(entry.format, "Satellite");
      continue;
    }
    double sum = std::accumulate(entry.payouts_pct.begin(), entry.payouts_pct.end(), 0.0);
    EXPECT_NEAR(sum, 1.0, 1e-12) << entry.match_key;
  }
  // The winner-take-all entry at index 6 is a single prize of 1.0 for at most three players.
  EXPECT_EQ(library[6].payouts_pct, std::vector<double>{1.0});
  EXPECT_EQ(library[6].max_players, 3);
}

// Site and format are compared case-sensitively with no aliases, so a capitalised site, a
// lower-case format, or Knockout in place of Pko finds nothing.
TEST(PayoutLibrary, BuiltInLookupMatchesSiteAndFormatExactly) {
  struct Case {
    std::string site;
    std::string format;
    std::optional<std::int64_t> buyin_cents;
    std::optional<std::string> match_key;
  };
  const std::vector<Case> cases = {
      {"pokerstars", "MttRegular", std::nullopt, "ps-mtt-top15"},
      {"pokerstars", "MttRegular", 1500, "ps-mtt-top15"},  // no built-in entry has a buy-in
      {"PokerStars", "MttRegular", std::nullopt, std::nullopt},
      {"pokerstars", "mttregular", std::nullopt, std::nullopt},
      {"winamax", "Knockout", std::nullopt, std::nullopt},
      {"winamax", "SpinAndGo", std::nullopt, "wina-expresso-wta"},
      {"pokerstars", "SpinAndGo", 500, "ps-spin-and-go-wta"},
      {"winamax", "Satellite", std::nullopt, "wina-satellite"},
      {"", "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = lookup_builtin_payout_structure(c.site, c.format, c.buyin_cents);
    EXPECT_EQ(found ? std::optional(found->match_key) : std::nullopt, c.match_key)
        << c.site << "/" << c.format;
  }
}

// An entry made for 1000 cents matches buy-ins from 800 to 1200 inclusive. Outside that range,
// with no buy-in, or with a negative one, the entry without a buy-in is found instead.
TEST(PayoutLibrary, AnEntryMadeForABuyinMatchesWithinTwentyPercent) {
  auto entry = [](std::string match_key, std::optional<std::int64_t> buyin_cents) {
    LibraryEntry e;
    e.site = "s";
    e.match_key = std::move(match_key);
    e.format = "Pko";
    e.buyin_cents = buyin_cents;
    return e;
  };
  const std::vector<LibraryEntry> library = {entry("for-1000", 1000), entry("any", std::nullopt)};
  struct Case {
    std::optional<std::int64_t> buyin_cents;
    std::string match_key;
  };
  const std::vector<Case> cases = {
      {800, "for-1000"}, {1000, "for-1000"},    {1200, "for-1000"}, {799, "any"},
      {1201, "any"},     {std::nullopt, "any"}, {-1000, "any"},
  };
  for (const auto& c : cases) {
    const LibraryEntry* found = find_payout_structure(library, "s", "Pko", c.buyin_cents);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->match_key, c.match_key) << c.buyin_cents.value_or(-1);
  }
  // A format with no entry gives a null pointer, with no fallback to another format.
  EXPECT_EQ(find_payout_structure(library, "s", "MttRegular", 1000), nullptr);
}

// Errors carry the line and column where the reader stopped. Unknown keys such as extra are
// skipped, max_players must be a whole number that fits in a signed 32-bit integer, a repeated key
// is refused, and the array form needs all ten positions.
TEST(LibraryEntryForm, ReadsBothFormsAndRefusesWhatDoesNotFit) {
  const std::string five = R"("site":"s","match_key":"k","display_name":"d","format":"f")";
  struct Case {
    std::string text;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"{" + five + R"(,"payouts_pct":[]})", "ok"},
      {"{" + five + R"(,"payouts_pct":[0.5,1],"extra":{"x":[1]}})", "ok"},
      {"{" + five + R"(,"payouts_pct":[],"buyin_cents":-5})", "ok"},
      {"{" + five + "}", "missing field `payouts_pct` at line 1 column 60"},
      {R"({"match_key":"k","payouts_pct":[]})", "missing field `site` at line 1 column 34"},
      {"{" + five + R"(,"payouts_pct":[],"max_players":3.0})",
       "invalid type: floating point `3.0`, expected i32 at line 1 column 94"},
      {"{" + five + R"(,"payouts_pct":[],"max_players":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 101"},
      {R"({"site":"s","site":"t"})", "duplicate field `site` at line 1 column 18"},
      {R"(["s","k","d","f",null,null,[1.0],null,null,null])", "ok"},
      {R"(["s","k","d","f",null,null,[1.0],null,null])",
       "invalid length 9, expected struct LibraryEntry with 10 elements at line 1 column 43"},
      {R"("s")", "invalid type: string \"s\", expected struct LibraryEntry at line 1 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_outcome<LibraryEntry>(c.text), c.outcome) << c.text;
}

// Output always holds all ten keys in declaration order. Absent optionals are written as null, and
// payout numbers carry a decimal point, so 1 becomes 1.0.
TEST(LibraryEntryForm, WritesAllTenKeysWithNullForNone) {
  auto entry = json::from_text<LibraryEntry>(
      R"({"site":"s","match_key":"k","display_name":"d","format":"f","payouts_pct":[1],)"
      R"("buyin_cents":-5})");
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(json::to_text(*entry),
            R"({"site":"s","match_key":"k","display_name":"d","format":"f","buyin_cents":-5,)"
            R"("max_players":null,"payouts_pct":[1.0],"bounty_initial_pct":null,)"
            R"("seats_paid":null,"seat_value_cents":null})");
}

// comment may be left out and then defaults to empty, but structures may not, and the array form
// needs both positions.
TEST(LibraryFileForm, NeedsStructuresButNotComment) {
  struct Case {
    std::string text;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {R"({"structures":[]})", "ok"},
      {R"({"comment":"c"})", "missing field `structures` at line 1 column 15"},
      {"[]", "invalid length 1, expected struct LibraryFile with 2 elements at line 1 column 2"},
      {R"(["c"])",
       "invalid length 1, expected struct LibraryFile with 2 elements at line 1 column 5"},
      {R"(["c",[]])", "ok"},
      {"5", "invalid type: integer `5`, expected struct LibraryFile at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_outcome<LibraryFile>(c.text), c.outcome) << c.text;
  EXPECT_TRUE(parse_payout_library_json(R"({"structures":[]})")->structures.empty());
  EXPECT_EQ(parse_payout_library_json(R"({"structures":[]})")->comment, "");
}

// Accepts a single array of plain numbers, with whitespace around it. Null entries, trailing text,
// objects, empty input and quoted numbers are refused.
TEST(StoredPayoutList, IsOneArrayOfNumbers) {
  EXPECT_EQ(*parse_f64_list_json(" [0.5, 1, 0.25] "), (std::vector<double>{0.5, 1.0, 0.25}));
  EXPECT_EQ(*parse_f64_list_json("[]"), std::vector<double>{});
  for (std::string bad : {"[0.5,null]", "[1] x", "{}", "", "[\"0.5\"]"}) {
    EXPECT_FALSE(parse_f64_list_json(bad).ok()) << bad;
  }
}

// In the total order +0.0 ranks above -0.0, so the last two places hold +0.0 and then -0.0, as the
// sign-bit checks confirm.
TEST(PayoutSort, LargestFirstInTheTotalOrder) {
  std::vector<double> payouts = {0.2, -0.0, 0.5, 0.0, 0.3, 0.5};
  sort_payouts_descending(payouts);
  ASSERT_EQ(payouts.size(), 6u);
  EXPECT_EQ(payouts[0], 0.5);
  EXPECT_EQ(payouts[2], 0.3);
  EXPECT_EQ(payouts[3], 0.2);
  EXPECT_FALSE(std::signbit(payouts[4]));
  EXPECT_TRUE(std::signbit(payouts[5]));
}

}  // namespace
}  // namespace veltraxin::icm
