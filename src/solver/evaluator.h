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
#include <cstdint>
#include <span>

#include "domain/card.h"
#include "domain/combo.h"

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

// Strength of the hole cards with the board. Cards must be valid (rank 2..14,
// suit 0..3; readers of outside input check this): an invalid card throws
// InvariantError rather than corrupting the category bits. Cards that repeat
// are scored as given, through the plain subset enumeration.
std::uint64_t evaluate_hand_rank(const domain::Combo& hole, std::span<const domain::Card> board);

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
