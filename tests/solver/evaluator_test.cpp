#include "solver/evaluator.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "domain/card.h"
#include "domain/combo.h"

namespace veltraxin::solver {
namespace {

using domain::Card;
using domain::Combo;

std::vector<Card> cards_of(const std::vector<const char*>& texts) {
  std::vector<Card> cards;
  for (const char* text : texts) cards.push_back(domain::parse_card(text).value());
  return cards;
}

// Category and tie-break ranks written out by hand, nibble by nibble.
std::uint64_t value_of(int category, std::initializer_list<std::uint64_t> ranks) {
  std::uint64_t value = static_cast<std::uint64_t>(category) << 52;
  int shift = 48;
  for (std::uint64_t rank : ranks) {
    value |= rank << shift;
    shift -= 4;
  }
  return value;
}

std::uint64_t score(const std::vector<const char*>& texts) {
  std::vector<Card> cards = cards_of(texts);
  return score_card_set(cards);
}

std::uint64_t evaluate(const char* first, const char* second,
                       const std::vector<const char*>& board_texts) {
  Combo hole{domain::parse_card(first).value(), domain::parse_card(second).value()};
  std::vector<Card> board = cards_of(board_texts);
  return evaluate_hand_rank(hole, board);
}

TEST(Evaluator, FiveCardValuesFollowTheLayout) {
  struct Case {
    std::vector<const char*> cards;
    std::uint64_t expected;
  };
  const std::vector<Case> cases = {
      {{"As", "Ks", "Qs", "Js", "Ts"}, value_of(8, {14})},
      {{"5d", "4d", "3d", "2d", "Ad"}, value_of(8, {5})},
      {{"9c", "9d", "9h", "9s", "2c"}, value_of(7, {9, 2})},
      {{"3c", "3d", "3h", "Ks", "Kc"}, value_of(6, {3, 13})},
      {{"Ah", "Jh", "8h", "4h", "2h"}, value_of(5, {14, 11, 8, 4, 2})},
      {{"Th", "9d", "8c", "7s", "6s"}, value_of(4, {10})},
      {{"5h", "4d", "3c", "2s", "Ah"}, value_of(4, {5})},
      {{"Ah", "Kd", "Qc", "Js", "Ts"}, value_of(4, {14})},
      {{"7h", "7d", "7c", "Ks", "2s"}, value_of(3, {7, 13, 2})},
      {{"Kh", "Kd", "5c", "5s", "As"}, value_of(2, {13, 5, 14})},
      {{"Jh", "Jd", "Ac", "9s", "2s"}, value_of(1, {11, 14, 9, 2})},
      {{"Kh", "Qd", "9c", "7s", "3s"}, value_of(0, {13, 12, 9, 7, 3})},
      // Ace-high run that wraps is no straight.
      {{"Qh", "Kd", "Ac", "2s", "3s"}, value_of(0, {14, 13, 12, 3, 2})},
  };
  for (const Case& c : cases) EXPECT_EQ(score(c.cards), c.expected);
  EXPECT_EQ(score({"As", "Ks", "Qs", "Js", "Ts"}),
            (std::uint64_t{8} << 52) + (std::uint64_t{14} << 48));
}

TEST(Evaluator, ComparisonsDecideByCategoryThenRanks) {
  // Each pair: the first hand beats the second.
  const std::vector<std::pair<std::vector<const char*>, std::vector<const char*>>> wins = {
      {{"6h", "5d", "4c", "3s", "2s"}, {"5h", "4d", "3c", "2s", "Ah"}},  // wheel is lowest
      {{"7h", "5h", "4h", "3h", "2h"}, {"Ah", "Kd", "Qc", "Js", "Ts"}},  // flush > straight
      {{"2c", "2d", "2h", "3s", "3c"}, {"Ah", "Kh", "Qh", "Jh", "9h"}},  // boat > flush
      {{"Kh", "Kd", "5c", "5s", "As"}, {"Kc", "Ks", "5h", "5d", "Qs"}},  // kicker decides
      {{"Kh", "Kd", "6c", "6s", "2s"}, {"Kc", "Ks", "5h", "5d", "As"}},  // lower pair first
  };
  for (const auto& [winner, loser] : wins) EXPECT_GT(score(winner), score(loser));
}

TEST(Evaluator, SevenCardsPickTheBestFive) {
  struct Case {
    const char* first;
    const char* second;
    std::vector<const char*> board;
    std::uint64_t expected;
  };
  const std::vector<Case> cases = {
      // A flush and a straight in different cards: the flush.
      {"Ah", "9h", {"5h", "6c", "7d", "8h", "2h"}, value_of(5, {14, 9, 8, 5, 2})},
      // A straight flush among seven cards.
      {"9h", "Kc", {"5h", "6h", "7h", "8h", "Kd"}, value_of(8, {9})},
      // Three pairs: the third pair's rank can be the kicker.
      {"Kh", "Kd", {"5c", "5s", "3h", "3d", "2c"}, value_of(2, {13, 5, 3})},
      // Two trips make a full house with the higher three.
      {"7h", "7d", {"7c", "4s", "4h", "4d", "Ac"}, value_of(6, {7, 4})},
      // Quads take the best remaining card as kicker.
      {"9h", "9d", {"9c", "9s", "Kh", "Kd", "2c"}, value_of(7, {9, 13})},
      // Turn: six cards.
      {"Ah", "Ad", {"Ac", "Kd", "Ks", "2c"}, value_of(6, {14, 13})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evaluate(c.first, c.second, c.board), c.expected) << c.first << c.second;
  }
}

TEST(Evaluator, FewerThanThreeBoardCardsGiveTheHighestRank) {
  EXPECT_EQ(evaluate("As", "Kd", {"2c", "3d"}), 14u);
  EXPECT_EQ(evaluate("7s", "2d", {"9c"}), 9u);
  EXPECT_EQ(evaluate("7s", "2d", {}), 7u);
}

TEST(Evaluator, RepeatedCardsAreScoredAsGiven) {
  // A hole card that repeats a board card counts twice, as the subset rules say.
  EXPECT_EQ(evaluate("Ah", "Kd", {"Ah", "7c", "2s"}), value_of(1, {14, 13, 7, 2}));
  struct Case {
    const char* first;
    const char* second;
    std::vector<const char*> board;
  };
  const std::vector<Case> cases = {
      {"Ah", "Ah", {"Kh", "Qh", "Jh", "2c", "3d"}},
      {"Ah", "Kh", {"Ah", "Kh", "Qh", "Jh"}},
      {"9s", "9s", {"9s", "9s", "9s"}},
      {"5d", "6d", {"7d", "8d", "9d", "9d", "5d"}},
      // Four and seven copies of one card, two cards each twice, a repeat
      // inside a flush and inside a straight.
      {"Ah", "Ah", {"Ah", "Ah", "2c", "7d", "9s"}},
      {"As", "As", {"As", "As", "As", "As", "As"}},
      {"Kc", "Qd", {"Kc", "Qd", "2h", "3s", "4c"}},
      {"2h", "7h", {"9h", "Jh", "2h", "Kd", "4s"}},
      {"9c", "Td", {"Jh", "Qs", "Kc", "9c"}},
      {"2c", "2c", {"3d", "4h"}},
  };
  for (const Case& c : cases) {
    Combo hole{domain::parse_card(c.first).value(), domain::parse_card(c.second).value()};
    std::vector<Card> board = cards_of(c.board);
    EXPECT_EQ(evaluate_hand_rank(hole, board), evaluate_hand_rank_reference(hole, board));
  }
}

TEST(Evaluator, RefusesCardsThatDoNotExist) {
  Combo hole{Card{14, 0}, Card{20, 1}};
  std::vector<Card> board = cards_of({"2c", "3c", "4c"});
  EXPECT_THROW((void)evaluate_hand_rank(hole, board), InvariantError);
  hole.second = Card{13, 4};
  EXPECT_THROW((void)evaluate_hand_rank(hole, board), InvariantError);
  const std::vector<Card> five = {Card{200, 0}, Card{2, 1}, Card{3, 2}, Card{4, 3}, Card{5, 0}};
  EXPECT_THROW((void)score_card_set(five), InvariantError);
  hole.second = Card{13, 1};
  const std::vector<Card> river = {Card{2, 0}, Card{3, 0}, Card{4, 0}, Card{5, 1}, Card{1, 2}};
  EXPECT_THROW((void)evaluate_hand_rank(hole, river), InvariantError);
}

// A card that does not exist is refused wherever it sits: in either hole
// slot or any board slot, on the flop, turn and river.
TEST(Evaluator, RefusesANonexistentCardInEverySlot) {
  // Ranks and suits just outside the range, and bytes that agree with a real
  // card's in the low nibbles.
  const std::vector<Card> bad_cards = {Card{1, 0},   Card{0, 2},    Card{15, 1}, Card{255, 3},
                                       Card{9, 4},   Card{14, 255}, Card{18, 0}, Card{2, 16},
                                       Card{130, 1}, Card{0, 0}};
  for (std::size_t board_size : {3u, 4u, 5u}) {
    for (std::size_t slot = 0; slot < 2 + board_size; ++slot) {
      for (const Card bad : bad_cards) {
        std::vector<Card> cards = cards_of({"Ah", "Kd", "2c", "7s", "9d", "Jc", "3h"});
        cards.resize(2 + board_size);
        cards[slot] = bad;
        const Combo hole{cards[0], cards[1]};
        const std::vector<Card> board(cards.begin() + 2, cards.end());
        EXPECT_THROW((void)evaluate_hand_rank(hole, board), InvariantError)
            << "board " << board_size << " slot " << slot << " rank " << int{bad.rank} << " suit "
            << int{bad.suit};
      }
    }
  }
}

// A card that does not exist is refused even when another card repeats.
TEST(Evaluator, RefusesANonexistentCardBesideARepeatedOne) {
  const Combo hole{Card{14, 2}, Card{14, 2}};
  for (std::size_t board_size : {3u, 4u, 5u}) {
    std::vector<Card> board = cards_of({"Kd", "7s", "2c", "9d", "Jc"});
    board.resize(board_size);
    board.back() = Card{16, 0};
    EXPECT_THROW((void)evaluate_hand_rank(hole, board), InvariantError) << board_size;
  }
}

// Every five-card hand: the mask evaluator agrees with the five-card rules,
// and the category counts are the well-known ones.
TEST(Evaluator, FastPathMatchesReferenceOnEveryFiveCardHand) {
  std::array<long, 9> counts{};
  std::array<Card, 5> five{};
  long mismatches = 0;
  long flop_mismatches = 0;
  for (int a = 0; a < 52; ++a)
    for (int b = a + 1; b < 52; ++b)
      for (int c = b + 1; c < 52; ++c)
        for (int d = c + 1; d < 52; ++d)
          for (int e = d + 1; e < 52; ++e) {
            five = {domain::card_from_index(a), domain::card_from_index(b),
                    domain::card_from_index(c), domain::card_from_index(d),
                    domain::card_from_index(e)};
            std::uint64_t mask =
                (1ull << a) | (1ull << b) | (1ull << c) | (1ull << d) | (1ull << e);
            const std::uint64_t reference = score_card_set(five);
            std::uint64_t fast = evaluate_card_mask(mask);
            if (fast != reference) ++mismatches;
            // The same five as two hole cards and a flop.
            const Combo hole{five[0], five[1]};
            if (evaluate_hand_rank(hole, std::span<const Card>(five).subspan(2)) != reference) {
              ++flop_mismatches;
            }
            ++counts[static_cast<int>(category_of(fast))];
          }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(flop_mismatches, 0);
  EXPECT_EQ(counts,
            (std::array<long, 9>{1302540, 1098240, 123552, 54912, 10200, 5108, 3744, 624, 40}));
}

TEST(Evaluator, FastPathMatchesReferenceOnRandomFlopTurnAndRiverHands) {
  std::mt19937_64 rng(20261214);
  std::vector<int> deck(52);
  for (int i = 0; i < 52; ++i) deck[i] = i;
  for (std::size_t board_size : {3u, 4u, 5u}) {
    for (int trial = 0; trial < 40000; ++trial) {
      // Partial shuffle: the first 2 + board_size cards are a random hand.
      for (std::size_t i = 0; i < 2 + board_size; ++i) {
        std::uniform_int_distribution<std::size_t> pick(i, 51);
        std::swap(deck[i], deck[pick(rng)]);
      }
      Combo hole =
          domain::make_combo(domain::card_from_index(deck[0]), domain::card_from_index(deck[1]));
      std::vector<Card> board;
      std::uint64_t mask = domain::card_bit(hole.first) | domain::card_bit(hole.second);
      for (std::size_t i = 0; i < board_size; ++i) {
        board.push_back(domain::card_from_index(deck[2 + i]));
        mask |= domain::card_bit(board.back());
      }
      std::uint64_t reference = evaluate_hand_rank_reference(hole, board);
      ASSERT_EQ(evaluate_hand_rank(hole, board), reference)
          << domain::format_card_pair_label(hole) << " on " << domain::board_cache_key(board);
      ASSERT_EQ(evaluate_card_mask(mask), reference);
    }
  }
}

// Every seven-card hand from eight ranks in all four suits (3.4 million):
// the path from cards against the path from a card mask, every hand, and
// against the subset enumeration on a spread of them. The ranks hold the
// wheel, a six-high straight, straight flushes, quads and full houses.
TEST(Evaluator, CardPathMatchesMaskPathOnEverySevenCardHandOfEightRanks) {
  const std::array<std::uint8_t, 8> ranks = {2, 3, 4, 5, 6, 12, 13, 14};
  std::array<Card, 32> deck{};
  for (std::size_t i = 0; i < deck.size(); ++i) {
    deck[i] = Card{ranks[i / 4], static_cast<std::uint8_t>(i % 4)};
  }
  std::array<long, 9> seen_by_category{};
  long hands = 0;
  // Seven-bit subsets of the 32 cards in increasing order (Gosper's step).
  for (std::uint64_t subset = 0x7F; subset < (std::uint64_t{1} << 32);) {
    std::array<Card, 7> cards{};
    std::uint64_t mask = 0;
    std::size_t n = 0;
    for (std::uint64_t rest = subset; rest != 0; rest &= rest - 1) {
      cards[n++] = deck[std::countr_zero(rest)];
      mask |= domain::card_bit(cards[n - 1]);
    }
    const Combo hole{cards[5], cards[6]};
    const std::span<const Card> board(cards.data(), 5);
    const std::uint64_t value = evaluate_hand_rank(hole, board);
    ASSERT_EQ(value, evaluate_card_mask(mask)) << domain::board_cache_key(cards);
    if (hands % 512 == 0) {
      ASSERT_EQ(value, evaluate_hand_rank_reference(hole, board)) << domain::board_cache_key(cards);
    }
    ++seen_by_category[static_cast<int>(category_of(value))];
    ++hands;
    const std::uint64_t lowest = subset & -subset;
    const std::uint64_t ripple = subset + lowest;
    subset = ripple | (((subset ^ ripple) >> 2) / lowest);
  }
  EXPECT_EQ(hands, 3'365'856);
  for (int category = 0; category <= 8; ++category) {
    EXPECT_GT(seen_by_category[category], 0) << "category " << category;
  }
}

// Every way to hold five to seven cards by rank alone, each rank given
// distinct suits dealt round the deck so no suit holds five: the table's
// non-flush half, entry by entry, against the subset enumeration.
TEST(Evaluator, FastPathMatchesReferenceOnEveryRankMultisetWithoutAFlush) {
  std::array<long, 9> seen_by_category{};
  long checked = 0;
  auto check = [&](const std::array<int, 13>& counts) {
    std::vector<Card> cards;
    std::uint64_t mask = 0;
    for (int r = 0; r < 13; ++r) {
      for (int copy = 0; copy < counts[r]; ++copy) {
        const Card card{static_cast<std::uint8_t>(r + 2),
                        static_cast<std::uint8_t>(cards.size() % 4)};
        cards.push_back(card);
        mask |= domain::card_bit(card);
      }
    }
    const Combo hole{cards[0], cards[1]};
    const std::span<const Card> board(cards.begin() + 2, cards.end());
    const std::uint64_t reference = evaluate_hand_rank_reference(hole, board);
    EXPECT_EQ(evaluate_card_mask(mask), reference) << domain::board_cache_key(cards);
    EXPECT_EQ(evaluate_hand_rank(hole, board), reference) << domain::board_cache_key(cards);
    ++seen_by_category[static_cast<int>(category_of(reference))];
    ++checked;
  };
  // Rank by rank, 0..4 cards each, at most seven in all.
  std::array<int, 13> counts{};
  auto walk = [&](auto& self, int rank, int total) -> void {
    if (rank == 13) {
      if (total >= 5) check(counts);
      return;
    }
    for (int count = 0; count <= 4 && total + count <= 7; ++count) {
      counts[rank] = count;
      self(self, rank + 1, total + count);
    }
    counts[rank] = 0;
  };
  walk(walk, 0, 0);
  EXPECT_EQ(checked, 6175 + 18395 + 49205);
  for (int category = 0; category <= 7; ++category) {
    if (category == static_cast<int>(HandCategory::Flush)) continue;
    EXPECT_GT(seen_by_category[category], 0) << "category " << category;
  }
}

// Every set of five to seven ranks in one suit, in each suit, alone and with
// off-suit cards that pair its ranks or fill a straight outside the flush.
TEST(Evaluator, FastPathMatchesReferenceOnEveryFlushRankSet) {
  std::mt19937_64 rng(7);
  std::array<long, 9> seen_by_category{};
  for (std::uint32_t ranks = 0; ranks < (1u << 13); ++ranks) {
    const int size = std::popcount(ranks);
    if (size < 5 || size > 7) continue;
    for (std::uint8_t suit = 0; suit < 4; ++suit) {
      std::vector<Card> cards;
      std::uint64_t mask = 0;
      for (int r = 0; r < 13; ++r) {
        if ((ranks >> r & 1) == 0) continue;
        cards.push_back(Card{static_cast<std::uint8_t>(r + 2), suit});
        mask |= domain::card_bit(cards.back());
      }
      while (cards.size() < 7) {
        const Card extra{static_cast<std::uint8_t>(2 + rng() % 13),
                         static_cast<std::uint8_t>((suit + 1 + rng() % 3) % 4)};
        if ((mask & domain::card_bit(extra)) != 0) continue;
        cards.push_back(extra);
        mask |= domain::card_bit(extra);
      }
      // The flush alone (first five to seven cards), then topped up to seven.
      for (std::size_t count : {static_cast<std::size_t>(size), std::size_t{7}}) {
        const Combo hole{cards[count - 1], cards[count - 2]};
        const std::span<const Card> board(cards.begin(), count - 2);
        std::uint64_t sub_mask = 0;
        for (std::size_t k = 0; k < count; ++k) sub_mask |= domain::card_bit(cards[k]);
        const std::uint64_t reference = evaluate_hand_rank_reference(hole, board);
        ASSERT_EQ(evaluate_card_mask(sub_mask), reference) << domain::board_cache_key(cards);
        ASSERT_EQ(evaluate_hand_rank(hole, board), reference);
        ++seen_by_category[static_cast<int>(category_of(reference))];
      }
    }
  }
  EXPECT_GT(seen_by_category[static_cast<int>(HandCategory::Flush)], 0);
  EXPECT_GT(seen_by_category[static_cast<int>(HandCategory::StraightFlush)], 0);
}

}  // namespace
}  // namespace veltraxin::solver
