#pragma once
// What the preflop solvers (push/fold, reshove) share around their
// fictitious-play updates: the loop with its stop test, the residual's unit,
// and the per-class strategy rows of the result.
//
// The loop evaluates both sides' action values, and from the second pass on
// takes the residual of the current averages; it stops once the residual is
// below 1e-4 or after 5000 updates. Each update moves the averages 1/t of the
// way to the best responses.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "nash/class_mix.h"
#include "nash/hand_classes.h"

namespace veltraxin::nash {

inline constexpr std::uint32_t kMaxFictitiousPlayUpdates = 5'000;
inline constexpr double kResidualTarget = 1e-4;

// Largest minus smallest of a solve's outcome values, at least 1e-9: the
// residual's unit.
inline double outcome_spread(std::initializer_list<double> values) {
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  return std::max(*high - *low, 1e-9);
}

// The stop test of a jam-or-fold against call-or-fold game: the larger of the
// jamming side's gain from its best response and the calling side's, the
// latter weighted by how often a jam comes, in units of `spread`.
inline double jam_call_residual(std::span<const double> weights, std::span<const double> jam_evs,
                                std::span<const double> jam, double jam_fold,
                                std::span<const double> call_evs, std::span<const double> call,
                                double call_fold, double spread) {
  const double gain_jammer = best_response_gain(weights, jam_evs, jam, jam_fold);
  const double gain_caller = best_response_gain(weights, call_evs, call, call_fold);
  const double jam_probability = weighted_combo_share(weights, jam);
  return std::max(gain_jammer, jam_probability * gain_caller) / spread;
}

struct FictitiousPlayRun {
  std::uint32_t updates = 0;
  double residual = 0.0;
  bool converged = false;
};

// `evaluate()` fills both sides' action values from the current averages,
// `residual()` reads them, `update(step)` averages in the best responses.
template <class Evaluate, class Residual, class Update>
FictitiousPlayRun run_fictitious_play(Evaluate&& evaluate, Residual&& residual, Update&& update) {
  FictitiousPlayRun run;
  while (true) {
    evaluate();
    if (run.updates > 0) {
      run.residual = residual();
      if (run.residual < kResidualTarget) {
        run.converged = true;
        break;
      }
      if (run.updates >= kMaxFictitiousPlayUpdates) break;
    }
    ++run.updates;
    update(1.0 / run.updates);
  }
  return run;
}

// One row per class in class order: its label and the two players'
// frequencies.
template <class Row>
std::vector<Row> class_strategy_rows(std::span<const double> first,
                                     std::span<const double> second) {
  const auto& table = hand_class_table();
  std::vector<Row> rows;
  rows.reserve(kClassCount);
  for (std::size_t i = 0; i < kClassCount; ++i) {
    rows.push_back({format_hand_class_label(table[i]), first[i], second[i]});
  }
  return rows;
}

}  // namespace veltraxin::nash
