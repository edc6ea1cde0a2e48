#pragma once
// Bubble factors: how much more an all-in costs the hero in prize equity when
// lost than it earns when won, against each opponent. A factor of 1 is a chip
// game; the bubble of a tournament pushes it well above 1 for medium stacks
// facing the chip leader.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"
#include "json/record.h"

namespace veltraxin::icm {

struct BubbleFactorEntry {
  std::uint32_t villain_index = 0;
  double bubble_factor = 0.0;

  bool operator==(const BubbleFactorEntry&) const = default;
};

// Below this an all-in's equity gain counts as zero and the factor as 1.
inline constexpr double kBubbleGainEpsilon = 1e-9;

// One entry per player other than the hero, in player order. Fails with
// "hero_index {h} out of range (stacks.len() = {n})" for a hero outside the
// stacks, and with the ICM engine's refusal of the table.
Result<std::vector<BubbleFactorEntry>> compute_bubble_factors(std::span<const std::uint64_t> stacks,
                                                              std::span<const double> payouts,
                                                              std::uint32_t hero_index);

// (E0 - E_lose) / (E_win - E0) for an all-in of min(s[hero], s[villain]) chips;
// 1 when the two are the same player, either is outside the stacks or has no
// chips, or winning gains nothing.
Result<double> bubble_factor_against(std::span<const std::uint64_t> stacks,
                                     std::span<const double> payouts, std::size_t hero,
                                     std::size_t villain);

}  // namespace veltraxin::icm

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::BubbleFactorEntry> {
  using M = icm::BubbleFactorEntry;
  static constexpr std::string_view name = "BubbleFactorEntry";
  static constexpr auto fields =
      std::make_tuple(json::required("villain_index", &M::villain_index),
                      json::required("bubble_factor", &M::bubble_factor));
};
