#include "domain/hand_strength_table.h"

#include <algorithm>
#include <vector>

#include "core/result.h"

namespace veltraxin::domain {
namespace {

constexpr int kRanks = 13;
// Rank masks below hold bit (rank - 2) per rank; the wheel is A, 5, 4, 3, 2.
constexpr std::uint32_t kWheel = 0b1'0000'0000'1111;

constexpr std::uint32_t pack(std::uint32_t category, std::uint32_t ranks_from_bit_0) {
  return (category << kStrengthCategoryShift) | ranks_from_bit_0;
}

// Rank (2..14) of the highest bit of a non-empty rank mask.
std::uint32_t top_rank(std::uint32_t mask) {
  return static_cast<std::uint32_t>(std::bit_width(mask)) + 1;
}

std::uint32_t top_bit(std::uint32_t mask) {
  return mask == 0 ? 0 : std::bit_floor(mask);
}

// The `count` highest ranks of a rank mask as nibbles, the highest first,
// ending at bit 0 (missing ranks stay 0).
std::uint32_t top_ranks(std::uint32_t mask, int count) {
  std::uint32_t packed = 0;
  for (int i = 0; i < count; ++i) {
    packed <<= 4;
    if (mask != 0) {
      packed |= top_rank(mask);
      mask &= ~top_bit(mask);
    }
  }
  return packed;
}

// Top card of the best straight in a rank mask, 5 for the wheel, 0 for none.
std::uint32_t straight_top(std::uint32_t mask) {
  const std::uint32_t runs = mask & (mask >> 1) & (mask >> 2) & (mask >> 3) & (mask >> 4);
  if (runs != 0) return top_rank(runs) + 4;
  if ((mask & kWheel) == kWheel) return 5;
  return 0;
}

// Five or more cards of one suit with these ranks.
std::uint32_t flush_strength(std::uint32_t suited) {
  if (const std::uint32_t top = straight_top(suited); top != 0) return pack(8, top << 16);
  return pack(5, top_ranks(suited, 5));
}

// Five to seven cards without a flush, from how often each rank is held.
std::uint32_t rank_count_strength(const std::array<int, kRanks>& counts) {
  std::uint32_t any = 0, two_plus = 0, three_plus = 0, four = 0;
  for (int r = 0; r < kRanks; ++r) {
    const std::uint32_t bit = 1u << r;
    if (counts[r] >= 1) any |= bit;
    if (counts[r] >= 2) two_plus |= bit;
    if (counts[r] >= 3) three_plus |= bit;
    if (counts[r] >= 4) four |= bit;
  }
  if (four != 0) {
    const std::uint32_t quad = top_bit(four);
    return pack(7, (top_rank(quad) << 16) | (top_ranks(any & ~quad, 1) << 12));
  }
  const std::uint32_t trips = top_bit(three_plus);
  // A full house's pair may come from a second set of trips.
  const std::uint32_t boat_pair = top_bit(two_plus & ~trips);
  if (trips != 0 && boat_pair != 0) {
    return pack(6, (top_rank(trips) << 16) | (top_rank(boat_pair) << 12));
  }
  if (const std::uint32_t top = straight_top(any); top != 0) return pack(4, top << 16);
  if (trips != 0) return pack(3, (top_rank(trips) << 16) | (top_ranks(any & ~trips, 2) << 8));
  const std::uint32_t high_pair = top_bit(two_plus);
  const std::uint32_t low_pair = top_bit(two_plus & ~high_pair);
  if (low_pair != 0) {
    // With three pairs the third pair's rank competes for the kicker.
    return pack(2, (top_rank(high_pair) << 16) | (top_rank(low_pair) << 12) |
                       (top_ranks(any & ~high_pair & ~low_pair, 1) << 8));
  }
  if (high_pair != 0) {
    return pack(1, (top_rank(high_pair) << 16) | (top_ranks(any & ~high_pair, 3) << 4));
  }
  return pack(0, top_ranks(any, 5));
}

struct RankMultiset {
  std::uint32_t base5 = 0;  // the low half of the hand's key
  std::uint32_t strength = 0;
  int cards = 0;
};

// Appends every way to give ranks `rank`..12 cards so that the hand holds
// five to seven in all (each rank 0..4 times). The depth is the 13 ranks.
void list_rank_multisets(int rank, int total, std::array<int, kRanks>& counts,
                         std::vector<RankMultiset>& sets) {
  if (rank == kRanks) {
    if (total < 5) return;
    std::uint32_t base5 = 0;
    for (int r = kRanks - 1; r >= 0; --r) base5 = base5 * 5 + static_cast<std::uint32_t>(counts[r]);
    sets.push_back({base5, rank_count_strength(counts), total});
    return;
  }
  for (int count = 0; count <= 4 && total + count <= 7; ++count) {
    counts[rank] = count;
    list_rank_multisets(rank + 1, total + count, counts, sets);
  }
  counts[rank] = 0;
}

// How a hash table of rank multisets splits the product of a base-5 number
// and the multiplier: the top bits pick the bucket, the next ones the spread,
// which the bucket's displacement XORs before it is scaled onto the slots.
struct HashShape {
  int bucket_bits;
  int spread_bits;
  std::uint32_t slot_count;
};

// Hash and displace: the multisets are grouped by bucket; the largest groups
// are placed first, each at the first displacement that puts all its members
// in free slots. The result is fixed by the multiplier, so the table is the
// same in every run. Slots no multiset takes keep what they held.
void place_rank_multisets(const HashShape& shape, std::uint64_t multiplier,
                          std::span<const std::uint32_t> base5s,
                          std::span<const std::uint32_t> strengths,
                          std::span<std::uint16_t> displacements,
                          std::span<std::uint32_t> slot_strengths) {
  struct Member {
    std::uint32_t spread;  // before the displacement
    std::uint32_t strength;
  };
  const int bucket_shift = 64 - shape.bucket_bits;
  const int spread_shift = bucket_shift - shape.spread_bits;
  const std::uint32_t spread_mask = (1u << shape.spread_bits) - 1;
  std::vector<std::vector<Member>> buckets(displacements.size());
  for (std::size_t k = 0; k < base5s.size(); ++k) {
    const std::uint64_t hash = std::uint64_t{base5s[k]} * multiplier;
    buckets[hash >> bucket_shift].push_back(
        {static_cast<std::uint32_t>(hash >> spread_shift) & spread_mask, strengths[k]});
  }
  std::vector<std::uint32_t> order(buckets.size());
  for (std::uint32_t b = 0; b < order.size(); ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  auto slot_of = [&](std::uint32_t spread, std::uint32_t displacement) {
    return static_cast<std::uint32_t>(
        (std::uint64_t{(spread ^ displacement) & spread_mask} * shape.slot_count) >>
        shape.spread_bits);
  };
  std::vector<bool> taken(shape.slot_count, false);
  std::vector<std::uint32_t> slots;
  for (const std::uint32_t b : order) {
    const std::vector<Member>& members = buckets[b];
    if (members.empty()) break;
    std::uint32_t displacement = 0;
    for (;; ++displacement) {
      // Displacements are stored in 16 bits.
      if (displacement > 0xFFFF) throw InvariantError("hand strength table: a bucket does not fit");
      slots.clear();
      for (const Member& member : members) {
        const std::uint32_t slot = slot_of(member.spread, displacement);
        if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) break;
        slots.push_back(slot);
      }
      if (slots.size() == members.size()) break;
    }
    displacements[b] = static_cast<std::uint16_t>(displacement);
    for (std::size_t m = 0; m < members.size(); ++m) {
      taken[slots[m]] = true;
      slot_strengths[slots[m]] = members[m].strength;
    }
  }
}

}  // namespace

HandStrengthTable::HandStrengthTable() {
  std::uint64_t power_of_five = 1;
  for (int rank = 0; rank < kRanks; ++rank, power_of_five *= 5) {
    for (int suit = 0; suit < 4; ++suit) {
      const std::uint64_t key = power_of_five | (std::uint64_t{1} << (32 + 4 * suit));
      card_keys_[rank * 4 + suit] = key;
      const int card_rank = rank + 2;
      const auto word = static_cast<std::uint16_t>(card_rank | suit << 8);
      card_words_.keys[word] = std::uint64_t{1} << kWordCountShift |
                               power_of_five << kWordRankShift | std::uint64_t{1} << (4 * suit);
      card_words_.lane_bits[word] = std::uint64_t{1} << (16 * suit + card_rank);
      card_words_.lane_bits_copy[word] = card_words_.lane_bits[word];
    }
  }
  for (int byte = 0; byte < kMaskBytes; ++byte) {
    for (int bits = 0; bits < 256; ++bits) {
      std::uint64_t key = 0;
      for (int i = 0; i < 8; ++i) {
        const int card = 8 * byte + i;
        if ((bits >> i & 1) != 0 && card < 52) key += card_keys_[card];
      }
      byte_keys_[byte][bits] = key;
    }
  }

  // Every strength a flush or a rank multiset can have, once each: as many
  // as there are five-card strengths, a check on the enumeration.
  std::vector<std::uint32_t> sorted;
  for (std::uint32_t mask = 0; mask <= kSuitRanks; ++mask) {
    if (std::popcount(mask) >= 5) sorted.push_back(flush_strength(mask));
  }
  std::vector<RankMultiset> sets;
  std::array<int, kRanks> counts{};
  list_rank_multisets(0, 0, counts, sets);
  for (const RankMultiset& set : sets) sorted.push_back(set.strength);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (sorted.size() != kDistinctStrengths) {
    throw InvariantError("hand strength table: unexpected number of distinct strengths");
  }

  // Entries no hand reaches (empty slots, rank masks of fewer than five)
  // read the lowest strength, as they always have.
  strengths_.fill(sorted.front());
  for (std::uint32_t mask = 0; mask <= kSuitRanks; ++mask) {
    if (std::popcount(mask) >= 5) strengths_[kFlushBase + mask] = flush_strength(mask);
  }
  std::vector<std::uint32_t> base5s, set_strengths;
  std::vector<std::uint32_t> river_base5s, river_strengths;
  for (const RankMultiset& set : sets) {
    base5s.push_back(set.base5);
    set_strengths.push_back(set.strength);
    if (set.cards == 7) {
      river_base5s.push_back(set.base5);
      river_strengths.push_back(set.strength);
    }
  }
  place_rank_multisets({kBucketBits, kSpreadBits, kSlotCount}, kHashMultiplier, base5s,
                       set_strengths, displacements_, std::span(strengths_).first(kSlotCount));
  river_strengths_.fill(sorted.front());
  place_rank_multisets({kRiverBucketBits, kRiverSpreadBits, 1u << kRiverSpreadBits},
                       kHashMultiplier, river_base5s, river_strengths, river_displacements_,
                       river_strengths_);
}

}  // namespace veltraxin::domain
