#include "nash/seven_card_rank.h"

#include <bit>

namespace veltraxin::nash {
namespace {

// Rank masks hold bit r for rank r (2..14).
constexpr std::uint32_t kWheel = (1u << 14) | (1u << 5) | (1u << 4) | (1u << 3) | (1u << 2);

constexpr std::uint32_t pack(std::uint32_t category, std::uint32_t r1 = 0, std::uint32_t r2 = 0,
                             std::uint32_t r3 = 0, std::uint32_t r4 = 0, std::uint32_t r5 = 0) {
  return (category << 20) | (r1 << 16) | (r2 << 12) | (r3 << 8) | (r4 << 4) | r5;
}

int highest_rank(std::uint32_t mask) {
  return std::bit_width(mask) - 1;
}

// Top card of the highest five-rank run in `mask`, the wheel counting as 5;
// 0 when there is none.
std::uint32_t straight_top(std::uint32_t mask) {
  const std::uint32_t runs = mask & (mask >> 1) & (mask >> 2) & (mask >> 3) & (mask >> 4);
  if (runs != 0) return static_cast<std::uint32_t>(highest_rank(runs) + 4);
  if ((mask & kWheel) == kWheel) return 5;
  return 0;
}

// The `count` highest ranks of `mask`, as nibbles from the highest down,
// shifted so that the first lands at bit `first_shift`.
std::uint32_t top_ranks(std::uint32_t mask, int count, int first_shift) {
  std::uint32_t out = 0;
  for (int shift = first_shift; count > 0 && mask != 0; --count, shift -= 4) {
    const int rank = highest_rank(mask);
    out |= static_cast<std::uint32_t>(rank) << shift;
    mask &= ~(1u << rank);
  }
  return out;
}

}  // namespace

std::uint32_t rank_seven_cards(const std::array<std::uint8_t, 7>& cards) {
  std::array<std::uint32_t, 4> suit_masks{};
  for (const std::uint8_t card : cards) suit_masks[card % 4u] |= 1u << (card / 4u + 2u);
  const auto [c, d, h, s] = suit_masks;

  // Ranks held at least once, twice, three and four times, from the four
  // suit masks alone: no per-rank counting loop.
  const std::uint32_t any = c | d | h | s;
  const std::uint32_t twice = (c & d) | (c & h) | (c & s) | (d & h) | (d & s) | (h & s);
  const std::uint32_t thrice = (c & d & h) | (c & d & s) | (c & h & s) | (d & h & s);
  const std::uint32_t four = c & d & h & s;

  int flush_suit = -1;
  for (int suit = 0; suit < 4; ++suit) {
    if (std::popcount(suit_masks[suit]) >= 5) {
      flush_suit = suit;
      break;
    }
  }
  if (flush_suit >= 0) {
    if (const std::uint32_t top = straight_top(suit_masks[flush_suit]); top != 0) {
      return pack(8, top);
    }
  }

  if (four != 0) {
    const int quads = highest_rank(four);
    return pack(7, static_cast<std::uint32_t>(quads),
                static_cast<std::uint32_t>(highest_rank(any & ~(1u << quads))));
  }
  const std::uint32_t trips = thrice;
  const std::uint32_t pairs = twice & ~thrice;
  if (trips != 0) {
    const int trips_high = highest_rank(trips);
    const std::uint32_t other_trips = trips & ~(1u << trips_high);
    if (other_trips != 0 || pairs != 0) {
      // The full house's pair: the larger of a second trips rank and the
      // highest pair.
      const int filler = highest_rank(other_trips | pairs);
      return pack(6, static_cast<std::uint32_t>(trips_high), static_cast<std::uint32_t>(filler));
    }
  }
  if (flush_suit >= 0) return pack(5) | top_ranks(suit_masks[flush_suit], 5, 16);
  if (const std::uint32_t top = straight_top(any); top != 0) return pack(4, top);
  if (trips != 0) {
    const int trips_rank = highest_rank(trips);
    return pack(3, static_cast<std::uint32_t>(trips_rank)) |
           top_ranks(any & ~(1u << trips_rank), 2, 12);
  }
  if (std::popcount(pairs) >= 2) {
    const int high = highest_rank(pairs);
    const int second = highest_rank(pairs & ~(1u << high));
    // With three pairs the third pair's rank competes for the kicker.
    const std::uint32_t rest = any & ~(1u << high) & ~(1u << second);
    return pack(2, static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(second)) |
           top_ranks(rest, 1, 8);
  }
  if (pairs != 0) {
    const int pair = highest_rank(pairs);
    return pack(1, static_cast<std::uint32_t>(pair)) | top_ranks(any & ~(1u << pair), 3, 12);
  }
  return top_ranks(any, 5, 16);
}

}  // namespace veltraxin::nash
