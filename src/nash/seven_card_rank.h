#pragma once
// The preflop equity sampler's own seven-card ranking: one unsigned 32-bit
// strength, higher is stronger, equal values tie.
//
//   category × 2^20 + r1 × 2^16 + r2 × 2^12 + r3 × 2^8 + r4 × 2^4 + r5
//
// with the category 0 (high card) to 8 (straight flush) and r1..r5 the ranks
// 2..14 that break ties, in the order the category gives; unused fields are 0.
// A royal flush is 0x8E0000, the wheel 0x450000 (top card 5).
//
// This is the plain statement of the ranking, rank by rank. The matrix build
// reads the shared hand strength table (domain/hand_strength_table.h), whose
// values are exactly these; tests hold the two equal.

#include <array>
#include <cstdint>

namespace veltraxin::nash {

// Seven distinct card indexes ((rank - 2) * 4 + suit), each 0..51.
std::uint32_t rank_seven_cards(const std::array<std::uint8_t, 7>& cards);

}  // namespace veltraxin::nash
