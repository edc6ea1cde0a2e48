#pragma once
// Regret matching, the per-variant regret and strategy-sum updates, and
// regret-based action pruning.
//
// The policy played at an iteration (regret matching on the cumulative
// regrets) does not converge; the strategy sums do, and their normalisation is
// the average strategy the solver reports.

#include <cstdint>

#include "solver/engine/tables.h"

namespace veltraxin::solver::engine {

inline constexpr uint8_t kCfrPlus = 0;
inline constexpr uint8_t kLinearCfr = 1;
inline constexpr uint8_t kLcfr = 2;
inline constexpr uint8_t kDcfr = 3;
inline constexpr uint8_t kExperimental = 4;

// Regret matching of one row: positive regrets normalised by their f32 sum, or
// the uniform strategy 1/A when no regret is positive.
inline void regret_matching_row(const float* regrets, uint32_t actions, float* strategy) {
  float sum = -0.0f;
  for (uint32_t a = 0; a < actions; ++a) {
    strategy[a] = regrets[a] > 0.0f ? regrets[a] : 0.0f;
    sum += strategy[a];
  }
  if (sum > 0.0f) {
    for (uint32_t a = 0; a < actions; ++a) strategy[a] /= sum;
  } else {
    const float uniform = 1.0f / static_cast<float>(actions);
    for (uint32_t a = 0; a < actions; ++a) strategy[a] = uniform;
  }
}

// The factors one iteration t (counted from 1) applies, derived once per iteration.
struct UpdateFactors {
  uint8_t variant = kLinearCfr;
  float linear_weight = 1.0f;   // LinearCFR / LCFR: t with linear weighting, else 1
  float regret_decay = 1.0f;    // DCFR: ((t-1)/t)^alpha; Experimental: 1 - p
  float strategy_decay = 1.0f;  // DCFR: ((t-1)/t)^gamma; Experimental: 1 - s
};

UpdateFactors update_factors(const CfrSettings& settings, uint64_t t);

// The pruning pass (after the walk, before the iteration count rises) and the
// reactivation (after it rises). Both do nothing unless pruning is enabled.
void run_pruning_pass(EngineTables& t);
void run_pruning_reactivation(EngineTables& t);

}  // namespace veltraxin::solver::engine
