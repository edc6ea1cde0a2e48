/*
 * Builds and caches the fixed table of 169 hand classes, and turns a class into its label, its
 * concrete two-card combos and its combo weight. The table and the weight array are function-local
 * statics built on first use. The weights are filled from the table in the same index order, so a
 * class index means the same thing in both.
 */
#include "nash/hand_classes.h"

#include "core/result.h"

namespace veltraxin::nash {
namespace {

char rank_character(std::uint8_t rank) {
  // The index is rank − 2: rank 2 maps to '2' and rank 14 to 'A'; ranks outside 2..14 return
  // before indexing.
  constexpr char kCharacters[] = "23456789TJQKA";
  if (rank < 2 || rank > 14) return '?';
  return kCharacters[rank - 2];
}

std::uint8_t card_of(std::uint8_t rank, std::uint8_t suit) {
  // There are four suits per rank, so cards run 0..51: rank 14 with suit 3 gives 12 × 4 + 3 = 51.
  return static_cast<std::uint8_t>((rank - 2) * 4 + suit);
}

}  // namespace

std::vector<HandClass> build_hand_class_table() {
  std::vector<HandClass> table;
  table.reserve(kClassCount);
  for (int hi = 14; hi >= 2; --hi) {
    const auto high = static_cast<std::uint8_t>(hi);
    table.push_back({high, high, HandClassKind::Pair});
    // Each high rank adds its pair plus two classes per lower rank: A adds 1 + 2 × 12 = 25
    // classes, which puts KK at index 25.
    for (int lo = hi - 1; lo >= 2; --lo) {
      const auto low = static_cast<std::uint8_t>(lo);
      table.push_back({high, low, HandClassKind::Suited});
      table.push_back({high, low, HandClassKind::Offsuit});
    }
  }
  if (table.size() != kClassCount) throw InvariantError("exactly 169 classes");
  return table;
}

const std::vector<HandClass>& hand_class_table() {
  // A function-local static is initialised once even under concurrent first calls, so the pool's
  // threads can share it.
  static const std::vector<HandClass> table = build_hand_class_table();
  return table;
}

std::string format_hand_class_label(HandClass hand_class) {
  std::string label{rank_character(hand_class.hi), rank_character(hand_class.lo)};
  if (hand_class.kind == HandClassKind::Suited) label += 's';
  if (hand_class.kind == HandClassKind::Offsuit) label += 'o';
  return label;
}

ClassCombos expand_hand_class_combos(HandClass hand_class) {
  ClassCombos out;
  auto add = [&](std::uint8_t hi_suit, std::uint8_t lo_suit) {
    // count grows by one per call; offsuit is the largest case at 12, which matches the array
    // size.
    out.combos[out.count++] = {card_of(hand_class.hi, hi_suit), card_of(hand_class.lo, lo_suit)};
  };
  switch (hand_class.kind) {
    case HandClassKind::Pair:
      for (std::uint8_t s1 = 0; s1 < 4; ++s1)
        for (std::uint8_t s2 = s1 + 1; s2 < 4; ++s2) add(s1, s2);
      break;
    case HandClassKind::Suited:
      for (std::uint8_t s = 0; s < 4; ++s) add(s, s);
      break;
    case HandClassKind::Offsuit:
      for (std::uint8_t s1 = 0; s1 < 4; ++s1)
        for (std::uint8_t s2 = 0; s2 < 4; ++s2)
          if (s1 != s2) add(s1, s2);
      break;
  }
  return out;
}

double class_combo_weight(HandClass hand_class) {
  switch (hand_class.kind) {
    case HandClassKind::Pair:
      return 6.0;
    case HandClassKind::Suited:
      return 4.0;
    case HandClassKind::Offsuit:
      return 12.0;
  }
  // Reached only for a kind value outside the three enumerators.
  return 0.0;
}

const std::array<double, kClassCount>& class_combo_weights() {
  // 13 pairs, 78 suited and 78 offsuit classes give 13 × 6 + 78 × 4 + 78 × 12 = 1326.
  static const std::array<double, kClassCount> weights = [] {
    std::array<double, kClassCount> out{};
    const auto& table = hand_class_table();
    for (std::size_t i = 0; i < kClassCount; ++i) out[i] = class_combo_weight(table[i]);
    return out;
  }();
  return weights;
}

}  // namespace veltraxin::nash
