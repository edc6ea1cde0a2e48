#pragma once
// The 169 preflop hand classes the push/fold and reshove solvers reason about,
// in their fixed order: for the higher rank from A down to 2, its pair, then
// for each lower rank from the next one down to 2 the suited class followed by
// the offsuit class. So 0 is AA, 1 AKs, 2 AKo, 24 A2o, 25 KK and 168 22.
// Every class index of the matrix, the strategies and the opener range is an
// index into this table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veltraxin::nash {

inline constexpr std::size_t kClassCount = 169;
inline constexpr double kTotalCombos = 1326.0;

enum class HandClassKind : std::uint8_t { Pair = 0, Suited = 1, Offsuit = 2 };

struct HandClass {
  std::uint8_t hi = 2;  // the higher rank, 2..14
  std::uint8_t lo = 2;  // the lower rank; equal to hi for a pair
  HandClassKind kind = HandClassKind::Pair;

  bool operator==(const HandClass&) const = default;
};

// Two card indexes ((rank - 2) * 4 + suit), the card of `hi` first.
struct ClassCombo {
  std::uint8_t hi_card = 0;
  std::uint8_t lo_card = 0;
};

// A class's combos in a fixed-size array: at most twelve, so a sampler can
// keep them on its stack.
struct ClassCombos {
  std::array<ClassCombo, 12> combos{};
  std::uint8_t count = 0;
};

// Builds the table; throws InvariantError("exactly 169 classes") if the loops
// ever produce another count.
std::vector<HandClass> build_hand_class_table();

// The process-wide table, built once on first use.
const std::vector<HandClass>& hand_class_table();

// "AA", "AKs", "AKo"; a rank outside 2..14 prints "?".
std::string format_hand_class_label(HandClass hand_class);

// Combos in suit order: a pair's suit pairs (0,1) (0,2) (0,3) (1,2) (1,3)
// (2,3); a suited class's suits 0..3; an offsuit class's (hi suit, lo suit)
// with the hi suit outer.
ClassCombos expand_hand_class_combos(HandClass hand_class);

// Combos of a class as the solvers weigh it: 6 for a pair, 4 suited, 12 offsuit.
double class_combo_weight(HandClass hand_class);

// The weights of the whole table in class order; they add up to 1326.
const std::array<double, kClassCount>& class_combo_weights();

}  // namespace veltraxin::nash
