/*
 * Derives the weights and decays each CFR variant applies at one iteration, and prunes or restores
 * actions by their summed regret. update_factors turns the settings and the 1-based iteration
 * number into an UpdateFactors for the row updates. run_pruning_pass and run_pruning_reactivation
 * share prune_flags and prune_counters, one entry per edge, indexed by a node's edge_offsets plus
 * the action index. The pass switches an edge's flag to 1 and the reactivation clears every flag
 * and counter together at fixed iteration multiples.
 */
#include "solver/engine/regret.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"

namespace veltraxin::solver::engine {
namespace {

constexpr const char* kRegretTarget = "veltraxin_lib::solver::engine::regret";

double clamp_unit(double x) {
  // The negated test also sends NaN to 0, so a negative or NaN discount leaves its factor at 1.
  if (!(x > 0.0)) return 0.0;
  return x > 1.0 ? 1.0 : x;
}

}  // namespace

UpdateFactors update_factors(const CfrSettings& settings, uint64_t t) {
  UpdateFactors f;
  f.variant = settings.variant;
  switch (settings.variant) {
    case kLinearCfr:
    case kLcfr:
      // Without linear weighting every iteration counts 1, as in CFR+.
      f.linear_weight = settings.linear_weighting ? static_cast<float>(t) : 1.0f;
      break;
    case kDcfr:
      if (t < 2) {
        // The first iteration discards whatever the tables held: both factors are 0.
        f.regret_decay = 0.0f;
        f.strategy_decay = 0.0f;
      } else {
        // Example: t = 3 and alpha 1.5 give ratio 2/3 and regret_decay about 0.544.
        const double ratio = static_cast<double>(t - 1) / static_cast<double>(t);
        f.regret_decay = static_cast<float>(std::pow(ratio, settings.dcfr_alpha));
        f.strategy_decay = static_cast<float>(std::pow(ratio, settings.dcfr_gamma));
      }
      break;
    case kExperimental:
      // A discount of 0.1 keeps 0.9 of the old value each iteration; clamping keeps both factors
      // within [0, 1].
      f.regret_decay = static_cast<float>(1.0 - clamp_unit(settings.positive_regret_discount));
      f.strategy_decay = static_cast<float>(1.0 - clamp_unit(settings.average_strategy_discount));
      break;
    // CFR+ and unknown variants keep the defaults, every factor 1.
    default:
      break;
  }
  return f;
}

void run_pruning_pass(EngineTables& t) {
  const CfrSettings& s = t.settings;
  if (!s.pruning_enabled || t.prune_flags.empty() || t.node_count() == 0) return;
  if (t.iteration < s.pruning_min_iterations) return;
  const NodeTables& tables = t.tables;
  for (uint64_t n = 0; n < t.node_count(); ++n) {
    const uint64_t actions = t.node_action_counts[n];
    if (actions < 2 || t.node_kinds[n] == kKindChance) continue;
    const uint64_t edge0 = t.edge_offsets[n];
    // Skips a node whose edges would run past the flag vector, so a short vector is never read out
    // of range.
    if (edge0 + actions > t.prune_flags.size()) continue;
    auto active_count = [&] {
      uint64_t active = 0;
      for (uint64_t a = 0; a < actions; ++a) active += t.prune_flags[edge0 + a] == 0;
      return active;
    };
    // A node with fewer than two active actions is left as it is.
    if (active_count() < 2) continue;
    const uint64_t rows = tables.combo_counts[n];
    const uint64_t base = tables.node_offsets[n];
    for (uint64_t k = 0; k < actions; ++k) {
      if (t.prune_flags[edge0 + k] != 0) continue;
      double sum = -0.0;
      for (uint64_t r = 0; r < rows; ++r) {
        sum += static_cast<double>(tables.regrets[base + r * actions + k]);
      }
      uint64_t& counter = t.prune_counters[edge0 + k];
      // The counter counts consecutive passes with the summed regret below epsilon; one pass at or
      // above it resets the count.
      if (s.pruning_regret_epsilon > sum) {
        ++counter;
      } else {
        counter = 0;
      }
      // Prunes on the tenth consecutive low pass; the fresh active_count keeps the node's last
      // active action from ever being pruned.
      if (counter > 9 && active_count() > 1) {
        t.prune_flags[edge0 + k] = 1;
        ++t.pruned_actions_count;
        VX_TRACE(kRegretTarget, "Pruned node={} action={}", n, k);
      }
    }
  }
}

void run_pruning_reactivation(EngineTables& t) {
  const CfrSettings& s = t.settings;
  // A period of 0 disables reactivation and keeps the modulo below from dividing by zero.
  if (!s.pruning_enabled || t.iteration == 0 || s.pruning_reactivate_every == 0) return;
  if (t.iteration % s.pruning_reactivate_every != 0) return;
  uint32_t cleared = 0;
  for (size_t e = 0; e < t.prune_flags.size(); ++e) {
    if (t.prune_flags[e] == 1) {
      t.prune_flags[e] = 0;
      t.prune_counters[e] = 0;
      ++cleared;
    }
  }
  if (cleared > 0) {
    t.reactivated_actions_count += cleared;
    VX_DEBUG(kRegretTarget, "Pruning: reactivated {} actions at iteration {}", cleared,
             t.iteration);
  }
}

}  // namespace veltraxin::solver::engine
