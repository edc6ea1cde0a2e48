#pragma once
// Table-driven showdown strength of five to seven distinct cards, shared by
// the postflop evaluator and the preflop and villain equity samplers.
//
// The strength is one unsigned 32-bit value, higher wins, equal ties:
//
//   category << 20 | r1 << 16 | r2 << 12 | r3 << 8 | r4 << 4 | r5
//
// with the category 0 (high card) to 8 (straight flush) and r1..r5 the
// tie-break ranks 2..14 the category lists (unused fields 0). The postflop
// evaluator's 64-bit value is exactly this shifted left by 32.
//
// How a hand is looked up. Every card has a 64-bit key: 5^(rank - 2) in the
// low half and a 1 in its suit's nibble at bit 32 + 4 * suit. The keys of a
// hand's cards are summed; the low half then spells the hand's rank counts in
// base 5 (a rank is held at most four times, so no digit carries), and the
// nibbles count the cards of each suit. A suit holding five or more cards
// means a flush, and with at most seven cards nothing else can beat it (no
// room is left for quads or a full house), so the flush suit's rank mask
// indexes an 8,192-entry table. Otherwise the strength depends on the rank
// counts alone, and the base-5 number is looked up in a hash table with one
// displacement per bucket, built collision-free for every rank multiset of
// five to seven cards (73,775 of them in 80,000 slots).
//
// Both tables sit in one array of the strengths themselves (352 KB): a
// look-up is one read after the hash, not an ordinal and then its strength.
// The array still fits a core's own cache; the second dependent read cost
// more than the extra lines.
//
// Keys add, so a sampler sums a board's keys once and adds each player's two
// hole cards. What a caller must not get wrong: only sums of five to seven
// distinct cards are in the table; any other sum reads an unrelated entry.
//
// Cards as they lie in memory. The evaluator's path from Card values reads
// each card's two bytes (rank, then suit) as one little-endian word and
// indexes 65,536-entry tables with it directly, so a card costs one read per
// table and no arithmetic, and any bytes at all stay inside the tables:
//   - word keys: the same counts in another layout (suit nibbles low, so
//     the flush test is a mask with an immediate) plus a card count; 0 for
//     a word that is no card, so a hand holding one falls short in the count;
//   - lane bits: 1 << (16 * suit + rank), one 16-bit rank mask per suit.
//     Their sum and their XOR differ exactly when a card came twice, and the
//     flush suit's lane is its rank mask.
// A seven-card hand without a flush, the river's common case, reads a table
// of its own: only the 49,205 seven-card rank multisets, in 256 KB.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace veltraxin::domain {

inline constexpr int kStrengthCategoryShift = 20;

class HandStrengthTable {
 public:
  // The one table of the process, built on first use (tens of milliseconds).
  // Inline, so a hot caller pays only the initialisation guard's check.
  static const HandStrengthTable& get() {
    static const HandStrengthTable table;
    return table;
  }

  // Key of the card with index (rank - 2) * 4 + suit, 0..51. Indexes 52..63
  // read 0, so a caller may mask an unchecked index with 63 and refuse the
  // card afterwards.
  std::uint64_t card_key(int card_index) const { return card_keys_[card_index]; }

  // Sum of the keys of the cards in a card-index mask (bits 0..51).
  std::uint64_t mask_key(std::uint64_t cards) const {
    std::uint64_t key = 0;
    for (int byte = 0; byte < kMaskBytes; ++byte) {
      key += byte_keys_[byte][(cards >> (8 * byte)) & 0xFF];
    }
    return key;
  }

  // Strength of five to seven distinct cards, given both as the sum of their
  // keys and as their card-index mask (the mask is read only for a flush).
  std::uint32_t strength(std::uint64_t key, std::uint64_t cards) const {
    // Each suit nibble biased by 3 reaches 8 exactly when it counts five or
    // more; at most 3 + 7 = 10, so no nibble carries into the next.
    const std::uint64_t flush_nibbles = ((key >> 32) + 0x3333) & 0x8888;
    if (flush_nibbles != 0) {
      const int suit = std::countr_zero(flush_nibbles) >> 2;
      return strengths_[kFlushBase + suit_rank_mask(cards, suit)];
    }
    return strengths_[rank_slot(key & 0xFFFF'FFFFull)];
  }

  std::uint32_t strength_of_mask(std::uint64_t cards) const {
    return strength(mask_key(cards), cards);
  }

  // The ranks of one suit held in a card-index mask, bit (rank - 2) per rank:
  // every fourth bit squeezed together in a few shift-and-mask steps.
  static std::uint32_t suit_rank_mask(std::uint64_t cards, int suit) {
    std::uint64_t x = (cards >> suit) & 0x0001'1111'1111'1111ull;
    x = (x | (x >> 3)) & 0x0303'0303'0303'0303ull;
    x = (x | (x >> 6)) & 0x000F'000F'000F'000Full;
    x = (x | (x >> 12)) & 0x0000'00FF'0000'00FFull;
    x = (x | (x >> 24)) & 0x1FFFull;
    return static_cast<std::uint32_t>(x);
  }

  // ---- Cards as words (see the top of this file).

  // Word-key layout: suit nibbles at bits 0..15, a card count at bits 16..19
  // (bit 20 takes its carry), the base-5 rank counts at bits 32..62.
  static constexpr int kWordCountShift = 16;
  static constexpr std::uint64_t kWordCountMask = std::uint64_t{0xF} << kWordCountShift;
  static constexpr int kWordRankShift = 32;

  // Where a hand of `cards` cards starts its word-key sum: each suit nibble
  // biased by 3, so it reaches 8 exactly at five cards of the suit (at most
  // 3 + 7 = 10, no carry), and the count at 16 - cards, so that it wraps to
  // 0 exactly when every card was one.
  static constexpr std::uint64_t word_key_start(int cards) {
    return std::uint64_t(16 - cards) << kWordCountShift | 0x3333;
  }

  // Key of the card whose bytes read as `word`; 0 for a word that is no card.
  std::uint64_t word_key(std::uint16_t word) const { return card_words_.keys[word]; }
  // The card's bit in the suit lanes, 1 << (16 * suit + rank); 0 for no card.
  // Kept twice, one copy for a hand's sum and one for its XOR: reading one
  // entry for both, a compiler holds each card's bit in a register of its
  // own, and seven of them spill.
  std::uint64_t word_lane_bit(std::uint16_t word) const { return card_words_.lane_bits[word]; }
  std::uint64_t word_lane_bit_copy(std::uint16_t word) const {
    return card_words_.lane_bits_copy[word];
  }

  // Set in a word-key sum from word_key_start exactly when a suit holds five
  // or more cards.
  static constexpr std::uint64_t kWordFlushNibbles = 0x8888;

  // Strength of `Cards` (five to seven) distinct cards from their word keys
  // summed from word_key_start, when they hold no flush. Seven cards read
  // the river's own table.
  template <int Cards>
  std::uint32_t word_rank_strength(std::uint64_t key) const {
    static_assert(Cards >= 5 && Cards <= 7);
    const auto base5 = static_cast<std::uint32_t>(key >> kWordRankShift);
    if constexpr (Cards == 7) return river_strengths_[river_slot(base5)];
    return strengths_[rank_slot(base5)];
  }
  // The same when they hold a flush, read from their suit lanes.
  std::uint32_t word_flush_strength(std::uint64_t key, std::uint64_t suit_lanes) const {
    // Bit 4 * suit + 3 marks the flush suit; its lane starts at 16 * suit,
    // with the deuce at bit 2.
    const int flagged = std::countr_zero(key & kWordFlushNibbles);
    const auto ranks = static_cast<std::uint32_t>(suit_lanes >> (4 * flagged - 10));
    return strengths_[kFlushBase + (ranks & kSuitRanks)];
  }

 private:
  // Only get() builds the table: the constructor also fills the word tables
  // in static storage, which a second table would write again under readers.
  HandStrengthTable();

  static constexpr int kMaskBytes = 7;  // bits 0..55 cover the 52 cards
  static constexpr std::uint32_t kSlotCount = 80'000;
  static constexpr int kSpreadBits = 17;
  static constexpr int kBucketBits = 14;
  static constexpr std::uint32_t kSpreadMask = (1u << kSpreadBits) - 1;
  static constexpr int kBucketShift = 64 - kBucketBits;
  static constexpr int kSpreadShift = kBucketShift - kSpreadBits;
  static constexpr std::uint64_t kHashMultiplier = 0xD6E8'FEB8'6659'FD93ull;
  static constexpr std::size_t kDistinctStrengths = 7'462;
  // Flush entries follow the rank multisets' slots, one per 13-bit rank mask.
  static constexpr std::uint32_t kFlushBase = kSlotCount;
  static constexpr std::uint32_t kSuitRanks = 0x1FFF;

  // The slot of a rank multiset, from its base-5 number.
  std::uint32_t rank_slot(std::uint32_t base5) const {
    const std::uint64_t hash = std::uint64_t{base5} * kHashMultiplier;
    const std::uint32_t bucket = static_cast<std::uint32_t>(hash >> kBucketShift);
    const std::uint32_t spread =
        (static_cast<std::uint32_t>(hash >> kSpreadShift) ^ displacements_[bucket]) & kSpreadMask;
    // Scales the 17-bit spread onto the slot count without a division.
    return static_cast<std::uint32_t>((std::uint64_t{spread} * kSlotCount) >> kSpreadBits);
  }

  // The river's table: the 49,205 rank multisets of exactly seven cards in
  // 65,536 slots, found by the same kind of hash. A quarter smaller than
  // the shared table, and a power of two, so the spread needs no scaling.
  static constexpr int kRiverBucketBits = 13;
  static constexpr int kRiverSpreadBits = 16;
  static constexpr int kRiverBucketShift = 64 - kRiverBucketBits;
  static constexpr int kRiverSpreadShift = kRiverBucketShift - kRiverSpreadBits;

  std::uint32_t river_slot(std::uint32_t base5) const {
    const std::uint64_t hash = std::uint64_t{base5} * kHashMultiplier;
    const auto bucket = static_cast<std::uint32_t>(hash >> kRiverBucketShift);
    const auto spread = static_cast<std::uint16_t>(hash >> kRiverSpreadShift);
    return spread ^ river_displacements_[bucket];
  }

  // Indexed by card word: 3 x 512 KB of address space, of which play only
  // ever reads the cards' own entries (four rows of 13, 2 KB apart). In
  // static storage, so the rest stays untouched zero pages rather than
  // memory the constructor clears.
  struct CardWordTables {
    std::array<std::uint64_t, 1u << 16> keys;
    std::array<std::uint64_t, 1u << 16> lane_bits;
    std::array<std::uint64_t, 1u << 16> lane_bits_copy;
  };
  static inline CardWordTables card_words_{};

  std::array<std::uint64_t, 64> card_keys_{};
  std::array<std::array<std::uint64_t, 256>, kMaskBytes> byte_keys_{};
  std::array<std::uint16_t, 1u << kBucketBits> displacements_{};
  // Rank multisets by slot, then flushes by rank mask from kFlushBase.
  std::array<std::uint32_t, kFlushBase + (1u << 13)> strengths_{};
  std::array<std::uint16_t, 1u << kRiverBucketBits> river_displacements_{};
  std::array<std::uint32_t, 1u << kRiverSpreadBits> river_strengths_{};
};

}  // namespace veltraxin::domain
