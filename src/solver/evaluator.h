#pragma once
// Showdown strength of two hole cards plus a board, as one unsigned 64-bit
// value: the larger value wins, equal values split. Layout: the category in
// bits 52..55 (0 high card, 1 pair, 2 two pair, 3 trips, 4 straight, 5 flush,
// 6 full house, 7 quads, 8 straight flush), then up to five tie-break ranks
// (2..14) in the nibbles at bits 48, 44, 40, 36, 32, most significant first.
// The wheel A-2-3-4-5 is a straight with top card 5.
//
// With fewer than three board cards the value is only the highest rank among
// all the cards (no category), comparable only with values of the same kind.
//
// Two implementations give identical values: the plain one scores every
// five-card subset (score_card_set) and keeps the best; the fast one looks
// the cards up in the shared hand strength table (domain/hand_strength_table.h)
// and is what the engine's board cache and the equity samplers call. Tests
// hold them equal.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "domain/card.h"
#include "domain/combo.h"
#include "domain/hand_strength_table.h"

namespace veltraxin::solver {

inline constexpr int kCategoryShift = 52;

enum class HandCategory : std::uint8_t {
  HighCard = 0,
  OnePair = 1,
  TwoPair = 2,
  ThreeOfAKind = 3,
  Straight = 4,
  Flush = 5,
  FullHouse = 6,
  FourOfAKind = 7,
  StraightFlush = 8,
};

inline constexpr HandCategory category_of(std::uint64_t strength) {
  return static_cast<HandCategory>((strength >> kCategoryShift) & 0xF);
}

namespace detail {

// Everything the inline river path leaves: flops and turns, boards of other
// sizes, cards that do not exist, cards that repeat.
std::uint64_t evaluate_hand_rank_checked(const domain::Combo& hole,
                                         std::span<const domain::Card> board);

// What the river path gathers from the cards' words (see
// HandStrengthTable): the word keys' sum, and the lane bits' sum and XOR.
struct CardWordSums {
  std::uint64_t key = 0;
  std::uint64_t lane_sum = 0;
  std::uint64_t lane_xor = 0;
};

// Adds one card, whatever its bytes hold: its word indexes the word tables.
// Always inlined, like evaluate_distinct: a compiler left to itself calls a
// step this small out of line in a large function.
[[gnu::always_inline]] inline void add_card_word(const domain::HandStrengthTable& table,
                                                 const domain::Card& card, CardWordSums& sums) {
  std::uint16_t word;
  std::memcpy(&word, &card, sizeof(word));
  sums.key += table.word_key(word);
  sums.lane_sum += table.word_lane_bit(word);
  sums.lane_xor ^= table.word_lane_bit_copy(word);
}

// The table's value for the hole cards and `BoardSize` board cards, false
// when a card does not exist or repeats (the caller then takes the checked
// path). One pass over the cards' words, then one test of what tells a bad
// card. Always inlined: a call's argument and result traffic would cost
// about as much as the evaluation.
template <std::size_t BoardSize>
[[gnu::always_inline]] inline bool evaluate_distinct(const domain::Combo& hole,
                                                     const domain::Card* board,
                                                     std::uint64_t& value) {
  using domain::HandStrengthTable;
  static_assert(sizeof(domain::Card) == 2 && sizeof(domain::Combo) == 4);
  static_assert(std::endian::native == std::endian::little);
  static_assert(BoardSize >= 3 && BoardSize <= 5);
  constexpr int kCards = 2 + static_cast<int>(BoardSize);
  const HandStrengthTable& table = HandStrengthTable::get();

  CardWordSums sums{.key = HandStrengthTable::word_key_start(kCards)};
  add_card_word(table, hole.first, sums);
  add_card_word(table, hole.second, sums);
  // Written out, not looped: a loop keeps a counter alive and leaves fewer
  // registers for the sums.
  add_card_word(table, board[0], sums);
  add_card_word(table, board[1], sums);
  add_card_word(table, board[2], sums);
  if constexpr (BoardSize >= 4) add_card_word(table, board[3], sums);
  if constexpr (BoardSize >= 5) add_card_word(table, board[4], sums);
  const auto [key, lane_sum, lane_xor] = sums;

  // The table's 32-bit strength is this value's top half.
  static_assert(kCategoryShift == domain::kStrengthCategoryShift + 32);
  // One test sends the rare flush (about one random seven-card hand in 33)
  // and bad cards off the common path: its rare misprediction costs less
  // than finding the flush suit's ranks for every hand.
  constexpr std::uint64_t kRareBits =
      HandStrengthTable::kWordCountMask | HandStrengthTable::kWordFlushNibbles;
  if (((key & kRareBits) | (lane_sum ^ lane_xor)) == 0) [[likely]] {
    value = std::uint64_t{table.word_rank_strength<kCards>(key)} << 32;
    return true;
  }
  // A card that does not exist adds no count, so the count does not wrap
  // to 0. A repeated card makes the lane bits carry, so their sum and their
  // XOR differ: it counts twice in the five-card rules (a pair of itself,
  // two cards towards a flush), which a set of distinct cards cannot express.
  if ((key & HandStrengthTable::kWordCountMask) != 0 || lane_sum != lane_xor) return false;
  value = std::uint64_t{table.word_flush_strength(key, lane_sum)} << 32;
  return true;
}

}  // namespace detail

// Strength of the hole cards with the board. Cards must be valid (rank 2..14,
// suit 0..3; readers of outside input check this): an invalid card throws
// InvariantError rather than corrupting the category bits. Cards that repeat
// are scored as given, through the plain subset enumeration. Inline for the
// river, which the board cache and the samplers call by the million.
[[gnu::always_inline]] inline std::uint64_t evaluate_hand_rank(
    const domain::Combo& hole, std::span<const domain::Card> board) {
  std::uint64_t value = 0;
  if (board.size() == 5 && detail::evaluate_distinct<5>(hole, board.data(), value)) [[likely]] {
    return value;
  }
  return detail::evaluate_hand_rank_checked(hole, board);
}

// Exactly five cards, by the five-card rules (reference algorithm).
std::uint64_t score_card_set(std::span<const domain::Card> five_cards);

// evaluate_hand_rank by plain enumeration of the five-card subsets: the
// reference the fast path is tested against.
std::uint64_t evaluate_hand_rank_reference(const domain::Combo& hole,
                                           std::span<const domain::Card> board);

// Fast path for five to seven distinct cards given as a dead-card style mask
// (bit i = card index i). No allocation; the table is built on the first
// call. The caller guarantees 5..7 bits set below bit 52.
std::uint64_t evaluate_card_mask(std::uint64_t cards);

}  // namespace veltraxin::solver
