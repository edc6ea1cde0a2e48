#pragma once
// What the tournament decision tools answer, and the arithmetic they share:
// equities and frequencies are clamped to 0..1, and a break-even equity whose
// denominator vanishes falls back to a figure of the caller's choosing.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/record.h"

namespace veltraxin::icm {

enum class DecisionVerdict : std::uint8_t {
  call = 0,
  fold = 1,
  jam = 2,
  skip = 3,  // the inputs were degenerate; the reason says why
};

// Below this a break-even denominator counts as zero: the outcomes are worth
// the same and no equity tips the balance.
inline constexpr double kBreakEvenEpsilon = 1e-12;

inline double clamp_unit(double x) {
  return std::clamp(x, 0.0, 1.0);
}

// The equity at which calling (worth `win` when won, `lose` when lost) is worth
// as much as folding (worth `fold`): (fold - lose) / (win - lose), clamped.
// `when_flat` when winning is worth no more than losing.
inline double break_even_equity(double fold, double win, double lose, double when_flat) {
  if (std::abs(win - lose) < kBreakEvenEpsilon) return when_flat;
  return clamp_unit((fold - lose) / (win - lose));
}

// The answer every decision tool gives degenerate inputs: a skip with its
// reason, the hero's equity as given (unclamped) and the confidence.
template <class DecisionResult, class DecisionInput>
DecisionResult skipped_decision(const DecisionInput& input, std::string_view reason) {
  DecisionResult result;
  result.verdict = DecisionVerdict::skip;
  result.skip_reason = std::string(reason);
  result.hero_equity = input.hero_equity_vs_villain_range;
  result.confidence = input.confidence;
  return result;
}

}  // namespace veltraxin::icm

template <>
struct veltraxin::json::EnumForm<veltraxin::icm::DecisionVerdict> {
  static constexpr std::array<std::string_view, 4> names{"call", "fold", "jam", "skip"};
};
