#include "nash/seven_card_rank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "domain/card.h"
#include "domain/hand_strength_table.h"
#include "solver/evaluator.h"

namespace veltraxin::nash {
namespace {

std::array<std::uint8_t, 7> cards_of(const std::array<std::string_view, 7>& texts) {
  std::array<std::uint8_t, 7> out{};
  std::size_t slot = 0;
  for (auto text : texts) {
    out[slot++] = static_cast<std::uint8_t>(domain::card_index(*domain::parse_card(text)));
  }
  return out;
}

TEST(RankSevenCards, KnownHandsRankToTheirCategoryAndKickers) {
  struct Case {
    std::array<std::string_view, 7> cards;
    std::uint32_t expected;
  };
  const std::vector<Case> cases{
      {{"As", "Ks", "Qs", "Js", "Ts", "2d", "3c"}, 0x8E0000},  // royal flush
      {{"Ah", "2c", "3d", "4h", "5s", "9c", "Kd"}, 0x450000},  // the wheel
      {{"6h", "2c", "3d", "4h", "5s", "9c", "Kd"}, 0x460000},  // six-high straight
      {{"Ah", "2h", "3h", "4h", "5h", "9c", "Kd"}, 0x850000},  // steel wheel
      {{"Ah", "Ad", "Ac", "Kh", "Kd", "Kc", "2s"}, 0x6ED000},  // two trips: full house
      {{"Ah", "Ad", "Kh", "Kd", "Qh", "Qd", "2c"}, 0x2EDC00},  // third pair is the kicker
      {{"Ah", "Ad", "Kh", "Kd", "Qh", "2d", "2c"}, 0x2EDC00},
      {{"7h", "7d", "7c", "7s", "Kd", "Kc", "2s"}, 0x77D000},  // quads, highest other rank
      {{"9h", "9d", "9c", "4h", "4d", "Ac", "2s"}, 0x694000},
      {{"Ah", "Jh", "9h", "6h", "3h", "2h", "Kd"}, 0x5EB963},  // flush: five highest of its suit
      {{"Th", "9d", "8c", "7h", "6d", "5c", "4s"}, 0x4A0000},
      {{"Qh", "Qd", "Qc", "9h", "6d", "5c", "2s"}, 0x3C9600},
      {{"Jh", "Jd", "Ac", "9h", "6d", "5c", "2s"}, 0x1BE960},
      {{"Ah", "Qd", "Tc", "8h", "6d", "4c", "2s"}, 0x0ECA86},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rank_seven_cards(cards_of(c.cards)), c.expected) << std::hex << c.expected;
  }
}

// The postflop evaluator scores the best five-card subset by plain
// enumeration: an independent ranking the fast bit-mask one must agree with,
// in category and in every comparison.
TEST(RankSevenCards, OrdersRandomHandsAsTheSubsetEnumerationDoes) {
  std::mt19937_64 random(20261214);
  std::array<std::uint8_t, 52> deck{};
  for (std::uint8_t c = 0; c < 52; ++c) deck[c] = c;
  auto reference = [](const std::array<std::uint8_t, 7>& cards) {
    const domain::Combo hole{domain::card_from_index(cards[0]), domain::card_from_index(cards[1])};
    std::array<domain::Card, 5> board{};
    for (std::size_t k = 0; k < 5; ++k) board[k] = domain::card_from_index(cards[k + 2]);
    return solver::evaluate_hand_rank_reference(hole, board);
  };
  for (int trial = 0; trial < 20'000; ++trial) {
    std::shuffle(deck.begin(), deck.end(), random);
    std::array<std::uint8_t, 7> a{}, b{};
    std::copy_n(deck.begin(), 7, a.begin());
    b = a;  // the same board with other hole cards, as at a showdown
    b[0] = deck[7];
    b[1] = deck[8];
    const std::uint32_t rank_a = rank_seven_cards(a), rank_b = rank_seven_cards(b);
    const std::uint64_t ref_a = reference(a), ref_b = reference(b);
    ASSERT_EQ(rank_a >> 20, static_cast<std::uint32_t>(solver::category_of(ref_a)));
    ASSERT_EQ(rank_a < rank_b, ref_a < ref_b) << "trial " << trial;
    ASSERT_EQ(rank_a == rank_b, ref_a == ref_b) << "trial " << trial;
  }
}

// The sampler reads the shared table; its values must be this ranking's,
// exactly, on the known hands and on random deals (the solver's tests walk
// the table entry by entry).
TEST(RankSevenCards, SharedTableGivesTheSameValues) {
  const domain::HandStrengthTable& table = domain::HandStrengthTable::get();
  auto table_value = [&](const std::array<std::uint8_t, 7>& cards) {
    std::uint64_t key = 0, mask = 0;
    for (const std::uint8_t card : cards) {
      key += table.card_key(card);
      mask |= std::uint64_t{1} << card;
    }
    EXPECT_EQ(table.mask_key(mask), key);
    return table.strength(key, mask);
  };
  const std::vector<std::array<std::string_view, 7>> known{
      {"As", "Ks", "Qs", "Js", "Ts", "2d", "3c"}, {"Ah", "2h", "3h", "4h", "5h", "9c", "Kd"},
      {"Ah", "Ad", "Ac", "Kh", "Kd", "Kc", "2s"}, {"Ah", "Ad", "Kh", "Kd", "Qh", "Qd", "2c"},
      {"7h", "7d", "7c", "7s", "Kd", "Kc", "2s"}, {"Ah", "Jh", "9h", "6h", "3h", "2h", "Kd"},
      {"Ah", "2c", "3d", "4h", "5s", "9c", "Kd"}, {"Qh", "Qd", "Qc", "9h", "6d", "5c", "2s"},
      {"Jh", "Jd", "Ac", "9h", "6d", "5c", "2s"}, {"Ah", "Qd", "Tc", "8h", "6d", "4c", "2s"},
  };
  for (const auto& texts : known) {
    const auto cards = cards_of(texts);
    EXPECT_EQ(table_value(cards), rank_seven_cards(cards)) << texts[0] << texts[1];
  }
  std::mt19937_64 random(91);
  std::array<std::uint8_t, 52> deck{};
  for (std::uint8_t c = 0; c < 52; ++c) deck[c] = c;
  for (int trial = 0; trial < 200'000; ++trial) {
    std::shuffle(deck.begin(), deck.end(), random);
    std::array<std::uint8_t, 7> cards{};
    std::copy_n(deck.begin(), 7, cards.begin());
    ASSERT_EQ(table_value(cards), rank_seven_cards(cards)) << "trial " << trial;
  }
}

}  // namespace
}  // namespace veltraxin::nash
