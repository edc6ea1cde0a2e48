#pragma once
// The two sums every fictitious-play update of the preflop solvers makes over
// the 169 classes: each class's equity against an opponent's weighted mix of
// classes, and a player's gain from switching to its best response.

#include <span>

#include "nash/equity_matrix.h"

namespace veltraxin::nash {

// For every class i: e(i) = Σ_k mix(k) × M(i, k) / Σ_k mix(k), read straight
// off the matrix (no further card removal). An empty mix (sum ≤ 0) gives 0.5
// everywhere. Returns Σ mix. `mix` is combo weight × strategy frequency.
double equities_against_mix(const EquityMatrix& matrix, std::span<const double> mix,
                            std::span<double> equities);

// The same, the mix being each class's combo weight times the opponent's
// frequency `strategy(k)` of the action.
void equities_against_strategy(const EquityMatrix& matrix, std::span<const double> weights,
                               std::span<const double> strategy, std::span<double> equities);

// For every class its value at a showdown against `strategy`:
// e(i) × win + (1 − e(i)) × lose.
void showdown_values(const EquityMatrix& matrix, std::span<const double> weights,
                     std::span<const double> strategy, double win, double lose,
                     std::span<double> values);

// Σ w(i) × (max(ev(i), fold) − ((1 − s(i)) × fold + s(i) × ev(i))) / 1326:
// what a player would win per combo by switching every class to its best
// response, s(i) being its current frequency of the non-fold action.
double best_response_gain(std::span<const double> weights, std::span<const double> action_evs,
                          std::span<const double> strategy, double fold_value);

// Σ w(i) × s(i): the combos that take the action.
double weighted_combos(std::span<const double> weights, std::span<const double> strategy);

// The same as a share of all 1326 combos.
double weighted_combo_share(std::span<const double> weights, std::span<const double> strategy);

// One fictitious-play step: each frequency moves `step` (1/t) of the way to
// the best response, 1 where the action beats folding and 0 elsewhere (a tie
// counts as a fold).
void average_in_best_response(std::span<double> strategy, std::span<const double> action_evs,
                              double fold_value, double step);

}  // namespace veltraxin::nash
