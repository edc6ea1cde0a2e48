#include "nash/class_equity.h"

#include <array>

#include "icm/seeded_draw.h"
#include "nash/seven_card_rank.h"

namespace veltraxin::nash {
namespace {

constexpr std::uint64_t bit(std::uint8_t card) {
  return std::uint64_t{1} << card;
}

}  // namespace

std::uint32_t equity_attempt_cap(std::uint32_t samples) {
  const std::uint64_t cap = std::uint64_t{samples} * 4 + 64;
  return cap > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(cap);
}

float class_vs_class_equity(HandClass a, HandClass b, std::uint32_t samples, std::uint64_t seed) {
  const ClassCombos combos_a = expand_hand_class_combos(a);
  const ClassCombos combos_b = expand_hand_class_combos(b);
  icm::SeededGenerator generator(seed);
  const std::uint32_t cap = equity_attempt_cap(samples);

  std::uint32_t completed = 0;
  std::uint32_t attempts = 0;
  double wins = 0.0;
  std::array<std::uint8_t, 7> hand_a{};
  std::array<std::uint8_t, 7> hand_b{};
  while (completed < samples && attempts < cap) {
    const ClassCombo combo_a = combos_a.combos[icm::draw_below(generator, combos_a.count)];
    const ClassCombo combo_b = combos_b.combos[icm::draw_below(generator, combos_b.count)];
    ++attempts;
    const std::uint64_t holes_a = bit(combo_a.hi_card) | bit(combo_a.lo_card);
    const std::uint64_t holes_b = bit(combo_b.hi_card) | bit(combo_b.lo_card);
    if ((holes_a & holes_b) != 0) continue;

    std::uint64_t used = holes_a | holes_b;
    for (std::size_t slot = 2; slot < 7; ++slot) {
      std::uint8_t card = 0;
      do {
        card = static_cast<std::uint8_t>(icm::draw_below(generator, 52));
      } while ((used & bit(card)) != 0);
      used |= bit(card);
      hand_a[slot] = card;
      hand_b[slot] = card;
    }
    hand_a[0] = combo_a.hi_card;
    hand_a[1] = combo_a.lo_card;
    hand_b[0] = combo_b.hi_card;
    hand_b[1] = combo_b.lo_card;

    const std::uint32_t rank_a = rank_seven_cards(hand_a);
    const std::uint32_t rank_b = rank_seven_cards(hand_b);
    if (rank_a > rank_b) {
      wins += 1.0;
    } else if (rank_a == rank_b) {
      wins += 0.5;
    }
    ++completed;
  }
  if (completed == 0) return 0.5f;
  return static_cast<float>(wins / completed);
}

}  // namespace veltraxin::nash
