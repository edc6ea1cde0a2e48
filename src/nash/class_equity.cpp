/*
 * Estimates one hand class's showdown equity against another by random deals from a seeded 64-bit
 * Mersenne Twister, so the same seed and sample count repeat the result. Cards are bits of a
 * 64-bit mask, which both detects overlapping hole cards and keeps board draws off cards already
 * dealt. Hand strength comes from the shared HandStrengthTable, fed a sum of per-card keys plus
 * the card mask.
 */
#include "nash/class_equity.h"

#include "domain/hand_strength_table.h"
#include "domain/mersenne_twister.h"

namespace veltraxin::nash {
namespace {

constexpr std::uint64_t bit(std::uint8_t card) {
  return std::uint64_t{1} << card;
}

}  // namespace

std::uint32_t equity_attempt_cap(std::uint32_t samples) {
  // Computed in 64 bits so a large sample count cannot wrap before the clamp; 1000 samples allow
  // 4064 attempts.
  const std::uint64_t cap = std::uint64_t{samples} * 4 + 64;
  return cap > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(cap);
}

float class_vs_class_equity(HandClass a, HandClass b, std::uint32_t samples, std::uint64_t seed) {
  const ClassCombos combos_a = expand_hand_class_combos(a);
  const ClassCombos combos_b = expand_hand_class_combos(b);
  const domain::HandStrengthTable& table = domain::HandStrengthTable::get();
  // The seeded generator's own sequence, through an inlined copy of it.
  domain::MersenneTwister64 generator(seed);
  const std::uint32_t cap = equity_attempt_cap(samples);

  std::uint32_t completed = 0;
  std::uint32_t attempts = 0;
  double wins = 0.0;
  // Either limit ends the loop. A colliding pair costs an attempt but not a sample, so fewer than
  // samples may complete.
  while (completed < samples && attempts < cap) {
    const ClassCombo combo_a = combos_a.combos[domain::draw_below(generator, combos_a.count)];
    const ClassCombo combo_b = combos_b.combos[domain::draw_below(generator, combos_b.count)];
    ++attempts;
    const std::uint64_t holes_a = bit(combo_a.hi_card) | bit(combo_a.lo_card);
    const std::uint64_t holes_b = bit(combo_b.hi_card) | bit(combo_b.lo_card);
    if ((holes_a & holes_b) != 0) continue;

    // The board's keys are summed once and shared by both showdowns.
    std::uint64_t used = holes_a | holes_b;
    std::uint64_t board = 0;
    std::uint64_t board_key = 0;
    for (int slot = 0; slot < 5; ++slot) {
      std::uint8_t card = 0;
      // Rejection sampling: redraw until the card belongs to neither hand and is not already on
      // the board.
      do {
        card = static_cast<std::uint8_t>(domain::draw_below(generator, 52));
      } while ((used & bit(card)) != 0);
      used |= bit(card);
      board |= bit(card);
      board_key += table.card_key(card);
    }

    const std::uint32_t rank_a = table.strength(
        board_key + table.card_key(combo_a.hi_card) + table.card_key(combo_a.lo_card),
        board | holes_a);
    const std::uint32_t rank_b = table.strength(
        board_key + table.card_key(combo_b.hi_card) + table.card_key(combo_b.lo_card),
        board | holes_b);
    // The higher strength wins; equal strengths split the point.
    if (rank_a > rank_b) {
      wins += 1.0;
    } else if (rank_a == rank_b) {
      wins += 0.5;
    }
    ++completed;
  }
  // Happens only when samples is 0 or every attempt collided.
  if (completed == 0) return 0.5f;
  return static_cast<float>(wins / completed);
}

}  // namespace veltraxin::nash
