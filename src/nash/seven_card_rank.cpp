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
  std::array<std::uint8_t, 15> rank_counts{};
  std::array<std::uint32_t, 4> suit_masks{};
  std::array<std::uint8_t, 4> suit_counts{};
  for (const std::uint8_t card : cards) {
    const unsigned rank = card / 4u + 2u;
    const unsigned suit = card % 4u;
    ++rank_counts[rank];
    suit_masks[suit] |= 1u << rank;
    ++suit_counts[suit];
  }
  const std::uint32_t all_ranks = suit_masks[0] | suit_masks[1] | suit_masks[2] | suit_masks[3];

  int flush_suit = -1;
  for (int suit = 0; suit < 4; ++suit) {
    if (suit_counts[suit] >= 5) {
      flush_suit = suit;
      break;
    }
  }
  if (flush_suit >= 0) {
    if (const std::uint32_t top = straight_top(suit_masks[flush_suit]); top != 0) {
      return pack(8, top);
    }
  }

  std::uint32_t quads = 0, trips_high = 0, trips_second = 0, pair_high = 0, pair_second = 0;
  for (std::uint32_t rank = 14; rank >= 2; --rank) {
    switch (rank_counts[rank]) {
      case 4:
        if (quads == 0) quads = rank;
        break;
      case 3:
        if (trips_high == 0) {
          trips_high = rank;
        } else if (trips_second == 0) {
          trips_second = rank;
        }
        break;
      case 2:
        if (pair_high == 0) {
          pair_high = rank;
        } else if (pair_second == 0) {
          pair_second = rank;
        }
        break;
      default:
        break;
    }
  }

  if (quads != 0) {
    return pack(7, quads, static_cast<std::uint32_t>(highest_rank(all_ranks & ~(1u << quads))));
  }
  if (trips_high != 0 && (trips_second != 0 || pair_high != 0)) {
    return pack(6, trips_high, trips_second > pair_high ? trips_second : pair_high);
  }
  if (flush_suit >= 0) return pack(5) | top_ranks(suit_masks[flush_suit], 5, 16);
  if (const std::uint32_t top = straight_top(all_ranks); top != 0) return pack(4, top);
  if (trips_high != 0) {
    return pack(3, trips_high) | top_ranks(all_ranks & ~(1u << trips_high), 2, 12);
  }
  if (pair_second != 0) {
    // With three pairs the third pair's rank competes for the kicker.
    const std::uint32_t rest = all_ranks & ~(1u << pair_high) & ~(1u << pair_second);
    return pack(2, pair_high, pair_second) | top_ranks(rest, 1, 8);
  }
  if (pair_high != 0) return pack(1, pair_high) | top_ranks(all_ranks & ~(1u << pair_high), 3, 12);
  return top_ranks(all_ranks, 5, 16);
}

}  // namespace veltraxin::nash
