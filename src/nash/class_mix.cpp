/*
 * Computes the per-class sums of fictitious play. Equities against a weighted mix are read from
 * matrix rows, and showdown_values builds on them. best_response_gain and average_in_best_response
 * work from supplied action EVs and a fold value. Every span is indexed by class and read for
 * kClassCount entries, so each must have at least that many.
 */
#include "nash/class_mix.h"

#include <algorithm>
#include <array>

namespace veltraxin::nash {

double equities_against_mix(const EquityMatrix& matrix, std::span<const double> mix,
                            std::span<double> equities) {
  double total = 0.0;
  for (std::size_t k = 0; k < kClassCount; ++k) total += mix[k];
  // With nothing in the mix, every class gets 0.5 and the non-positive total is returned.
  if (total <= 0.0) {
    std::fill(equities.begin(), equities.end(), 0.5);
    return total;
  }
  for (std::size_t i = 0; i < kClassCount; ++i) {
    const std::span<const float> row = matrix.row(i);
    double sum = 0.0;
    // Mix {2, 0, 1} over a row holding 0.6 and 0.3 in the nonzero columns gives (1.2 + 0.3) / 3 =
    // 0.5.
    for (std::size_t k = 0; k < kClassCount; ++k) sum += mix[k] * row[k];
    equities[i] = sum / total;
  }
  return total;
}

void equities_against_strategy(const EquityMatrix& matrix, std::span<const double> weights,
                               std::span<const double> strategy, std::span<double> equities) {
  // The mix lives on the stack, so no allocation happens here.
  std::array<double, kClassCount> mix{};
  for (std::size_t k = 0; k < kClassCount; ++k) mix[k] = weights[k] * strategy[k];
  equities_against_mix(matrix, mix, equities);
}

void showdown_values(const EquityMatrix& matrix, std::span<const double> weights,
                     std::span<const double> strategy, double win, double lose,
                     std::span<double> values) {
  std::array<double, kClassCount> equity{};
  equities_against_strategy(matrix, weights, strategy, equity);
  for (std::size_t i = 0; i < kClassCount; ++i) {
    // Equity 0.7 with win 10 and lose −4 gives 7 − 1.2 = 5.8.
    values[i] = equity[i] * win + (1.0 - equity[i]) * lose;
  }
}

double best_response_gain(std::span<const double> weights, std::span<const double> action_evs,
                          std::span<const double> strategy, double fold_value) {
  double gain = 0.0;
  for (std::size_t i = 0; i < kClassCount; ++i) {
    // With a frequency in [0, 1], the played value never exceeds the better pure choice, so each
    // term is non-negative.
    const double best = std::max(action_evs[i], fold_value);
    const double played = (1.0 - strategy[i]) * fold_value + strategy[i] * action_evs[i];
    gain += weights[i] * (best - played);
  }
  return gain / kTotalCombos;
}

double weighted_combos(std::span<const double> weights, std::span<const double> strategy) {
  double combos = 0.0;
  for (std::size_t i = 0; i < kClassCount; ++i) combos += weights[i] * strategy[i];
  return combos;
}

double weighted_combo_share(std::span<const double> weights, std::span<const double> strategy) {
  return weighted_combos(weights, strategy) / kTotalCombos;
}

void average_in_best_response(std::span<double> strategy, std::span<const double> action_evs,
                              double fold_value, double step) {
  for (std::size_t i = 0; i < kClassCount; ++i) {
    const double best = action_evs[i] > fold_value ? 1.0 : 0.0;
    // Starting from 0.2 with step 0.25 and an action that beats folding, the frequency becomes 0.2
    // + 0.8 × 0.25 = 0.4.
    strategy[i] += (best - strategy[i]) * step;
  }
}

}  // namespace veltraxin::nash
