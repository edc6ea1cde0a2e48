/*
 * Updates the regrets, strategy sums and strategy of every row of one decision node after its
 * children have returned their values. For each row the node value is the strategy-weighted sum of
 * the action values and is written to own_values. Each action's gain is its value minus that node
 * value, both as float. Regrets and sums then follow one of three rules, and regret matching
 * rewrites the strategy in place. Nodes with 2 to 5 actions run in 16-row blocks with the actions
 * as columns; other counts run row by row. Both entry points end by copying the new strategy into
 * current when it is a separate buffer.
 */
#include "solver/engine/row_update.h"

#include <algorithm>

namespace veltraxin::solver::engine {
namespace {

template <uint8_t Rule>
float updated_regret(float regret, float gain, const UpdateFactors& f) {
  // Decays the old regret before adding the gain, then floors at 0. Example: regret 2, decay 0.5,
  // gain -0.4 gives 0.6; a gain of -3 gives 0.
  if constexpr (Rule == kDcfr) {
    return std::max(regret * f.regret_decay + gain, 0.0f);
  } else {
    return std::max(regret + gain, 0.0f);
  }
}

template <uint8_t Rule>
float updated_sum(float sum, float played, const UpdateFactors& f) {
  if constexpr (Rule == kCfrPlus) {
    return sum + played;
  } else if constexpr (Rule == kDcfr) {
    // Example for DCFR: sum 4, decay 0.5 and a played weight of 0.3 give 2.3.
    return played + sum * f.strategy_decay;
  } else {
    // For the linear rule, at t = 4 with linear weighting each played weight counts four times.
    return sum + played * f.linear_weight;
  }
}

// Rows [first, u.rows) one at a time. Fixed is the action count when known at
// compile time (0: read u.actions); only the loops unroll.
template <uint8_t Rule, uint32_t Fixed>
void update_row_range(const RowUpdate& u, const UpdateFactors& f, uint64_t first) {
  const uint32_t actions = Fixed != 0 ? Fixed : u.actions;
  // With a fixed count the action values live on the stack; otherwise u.q must hold at least
  // u.actions doubles.
  double local_q[Fixed != 0 ? Fixed : 1];
  double* q = Fixed != 0 ? local_q : u.q;
  for (uint64_t r = first; r < u.rows; ++r) {
    const uint64_t row = r * actions;
    float* sigma = u.strategy + row;
    float* regrets = u.regrets + row;
    float* sums = u.sums + row;
    double node_value = 0.0;
    for (uint32_t a = 0; a < actions; ++a) {
      q[a] = u.action_values[a][r];
      node_value += static_cast<double>(sigma[a]) * q[a];
    }
    u.own_values[r] = node_value;
    // The value is cut to float once and every gain subtracts it in float, the same as the block
    // path, so both paths round alike.
    const float v = static_cast<float>(node_value);
    const float reach = u.own_reach[r];
    for (uint32_t k = 0; k < actions; ++k) {
      const float gain = static_cast<float>(q[k]) - v;
      regrets[k] = updated_regret<Rule>(regrets[k], gain, f);
      // Sums take the strategy played, weighted by own reach, before regret matching overwrites it
      // below; swapping the two steps would add the next strategy instead.
      sums[k] = updated_sum<Rule>(sums[k], sigma[k] * reach, f);
    }
    regret_matching_row(regrets, actions, sigma);
  }
}

constexpr uint64_t kRowBlock = 16;

// Rows [r0, r0 + kRowBlock) with A actions, the actions as columns. The steps
// are those of update_row_range, each run across the block's rows.
template <uint8_t Rule, uint32_t A>
void update_row_block(const RowUpdate& u, const UpdateFactors& f, uint64_t r0) {
  // The block's strategy, regrets and sums are loaded into column arrays, and all of them are
  // written back only at the end.
  constexpr uint64_t B = kRowBlock;
  float sigma[A][B];
  float regret[A][B];
  float sum[A][B];
  double q[A][B];
  for (uint64_t b = 0; b < B; ++b) {
    const uint64_t row = (r0 + b) * A;
    for (uint32_t a = 0; a < A; ++a) {
      sigma[a][b] = u.strategy[row + a];
      regret[a][b] = u.regrets[row + a];
      sum[a][b] = u.sums[row + a];
    }
  }
  for (uint32_t a = 0; a < A; ++a) {
    for (uint64_t b = 0; b < B; ++b) q[a][b] = u.action_values[a][r0 + b];
  }

  double value[B];
  for (uint64_t b = 0; b < B; ++b) value[b] = 0.0;
  for (uint32_t a = 0; a < A; ++a) {
    for (uint64_t b = 0; b < B; ++b) value[b] += static_cast<double>(sigma[a][b]) * q[a][b];
  }
  float v[B];
  float reach[B];
  for (uint64_t b = 0; b < B; ++b) {
    u.own_values[r0 + b] = value[b];
    v[b] = static_cast<float>(value[b]);
    reach[b] = u.own_reach[r0 + b];
  }
  for (uint32_t k = 0; k < A; ++k) {
    for (uint64_t b = 0; b < B; ++b) {
      const float gain = static_cast<float>(q[k][b]) - v[b];
      regret[k][b] = updated_regret<Rule>(regret[k][b], gain, f);
      sum[k][b] = updated_sum<Rule>(sum[k][b], sigma[k][b] * reach[b], f);
    }
  }

  // Regret matching, as regret_matching_row does it.
  float total[B];
  // Regret matching starts from the same -0.0 and adds in the same order as regret_matching_row,
  // so the totals match bit for bit.
  for (uint64_t b = 0; b < B; ++b) total[b] = -0.0f;
  for (uint32_t a = 0; a < A; ++a) {
    for (uint64_t b = 0; b < B; ++b) {
      sigma[a][b] = regret[a][b] > 0.0f ? regret[a][b] : 0.0f;
      total[b] += sigma[a][b];
    }
  }
  const float uniform = 1.0f / static_cast<float>(A);
  for (uint32_t a = 0; a < A; ++a) {
    for (uint64_t b = 0; b < B; ++b) {
      // A row with no positive regret gets the uniform 1/A.
      sigma[a][b] = total[b] > 0.0f ? sigma[a][b] / total[b] : uniform;
    }
  }

  for (uint64_t b = 0; b < B; ++b) {
    const uint64_t row = (r0 + b) * A;
    for (uint32_t a = 0; a < A; ++a) {
      u.strategy[row + a] = sigma[a][b];
      u.regrets[row + a] = regret[a][b];
      u.sums[row + a] = sum[a][b];
    }
  }
}

template <uint8_t Rule, uint32_t A>
void update_rows_blocked(const RowUpdate& u, const UpdateFactors& f) {
  uint64_t r = 0;
  // Only full blocks go here. Example: 37 rows run blocks at 0 and 16, then rows 32 to 36 one at a
  // time.
  for (; r + kRowBlock <= u.rows; r += kRowBlock) update_row_block<Rule, A>(u, f, r);
  update_row_range<Rule, A>(u, f, r);
}

template <uint8_t Rule>
void update_rows_for_rule(const RowUpdate& u, const UpdateFactors& f) {
  switch (u.actions) {
    case 1:
      // One action: nothing to turn into columns, but the fixed count drops
      // the per-row action loops.
      update_row_range<Rule, 1>(u, f, 0);
      break;
    case 2:
      update_rows_blocked<Rule, 2>(u, f);
      break;
    case 3:
      update_rows_blocked<Rule, 3>(u, f);
      break;
    case 4:
      update_rows_blocked<Rule, 4>(u, f);
      break;
    case 5:
      update_rows_blocked<Rule, 5>(u, f);
      break;
    default:
      // More than five actions fall back to the runtime count and the caller's q buffer.
      update_row_range<Rule, 0>(u, f, 0);
      break;
  }
}

// The engine plays from the table it shows (the two are one); a caller with
// its own strategy rows gets them copied out.
void copy_current(const RowUpdate& u) {
  // When the engine's current table is the strategy table itself there is nothing to copy.
  if (u.current == u.strategy) return;
  std::copy(u.strategy, u.strategy + u.rows * u.actions, u.current);
}

}  // namespace

void update_rows(const RowUpdate& u, const UpdateFactors& f) {
  switch (f.variant) {
    case kCfrPlus:
      update_rows_for_rule<kCfrPlus>(u, f);
      break;
    case kDcfr:
    // Experimental shares the DCFR rule; only its factors differ, set by update_factors.
    case kExperimental:
      update_rows_for_rule<kDcfr>(u, f);
      break;
    // LinearCFR, LCFR and any unknown variant use the linear-weight rule.
    default:
      update_rows_for_rule<kLinearCfr>(u, f);
      break;
  }
  copy_current(u);
}

// Every row goes through the runtime-count loop, which gives a check against the blocked path.
void update_rows_reference(const RowUpdate& u, const UpdateFactors& f) {
  switch (f.variant) {
    case kCfrPlus:
      update_row_range<kCfrPlus, 0>(u, f, 0);
      break;
    case kDcfr:
    case kExperimental:
      update_row_range<kDcfr, 0>(u, f, 0);
      break;
    default:
      update_row_range<kLinearCfr, 0>(u, f, 0);
      break;
  }
  copy_current(u);
}

}  // namespace veltraxin::solver::engine
