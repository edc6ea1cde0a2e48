#pragma once
// The regret and strategy-sum update of one decision node's rows, once the
// node's children have returned their values.
//
// Every row learns, also one its own strategy stopped from reaching this
// node: its regrets follow its counterfactual values (which weigh only the
// opponent's reach), while its strategy sums grow by its own reach. The
// regret matching of the updated regrets is both the strategy shown now and
// the one played at the next visit.
//
// `update_rows` runs blocks of rows with the actions turned into columns, so
// each step runs across independent rows and vectorises; `update_rows_reference`
// is the plain one-row-at-a-time loop. Both do the same operations in the same
// order for every row, so their results agree bit for bit.

#include <cstdint>

#include "solver/engine/regret.h"

namespace veltraxin::solver::engine {

struct RowUpdate {
  double* own_values;      // out: the node's value for each row
  const float* own_reach;  // the acting side's reach into the node
  float* strategy;         // the strategy played; becomes the next one
  float* regrets;
  float* sums;
  float* current;                      // out: a copy of the next strategy
  const double* const* action_values;  // per action, the child's values (a zero row when none)
  double* q;                           // room for one row's action values
  uint32_t actions;
  uint64_t rows;
};

void update_rows(const RowUpdate& u, const UpdateFactors& f);
void update_rows_reference(const RowUpdate& u, const UpdateFactors& f);

}  // namespace veltraxin::solver::engine
