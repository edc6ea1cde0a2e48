/*
 * Compares update_rows with update_rows_reference on one node's rows for four CFR variants, one to
 * seven actions and three row counts. RowFixture builds reach, strategies, regrets, sums and child
 * values from a seed. Each path runs on its own copy of one fixture, and every output vector must
 * match exactly.
 */
#include "solver/engine/row_update.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace veltraxin::solver::engine {
namespace {

// One node's rows with random regrets, sums, strategies and child values,
// some regrets at or below zero so both regret-matching branches run.
struct RowFixture {
  uint32_t actions;
  uint64_t rows;
  std::vector<double> own_values;
  std::vector<float> own_reach, strategy, regrets, sums, current;
  std::vector<std::vector<double>> children;
  std::vector<const double*> action_values;
  std::vector<double> q;

  RowFixture(uint32_t a, uint64_t r, uint64_t seed) : actions(a), rows(r) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<double> value(-50.0, 50.0);
    own_values.assign(rows, 0.0);
    current.assign(rows * actions, 0.0f);
    // Row i has zero reach when i is a multiple of 7; the other rows draw their reach from the
    // seed.
    for (uint64_t i = 0; i < rows; ++i) own_reach.push_back(i % 7 == 0 ? 0.0f : unit(rng));
    for (uint64_t i = 0; i < rows * actions; ++i) {
      strategy.push_back(unit(rng));
      // Slot i starts with zero regret when i is a multiple of 3.
      regrets.push_back(i % 3 == 0 ? 0.0f : unit(rng) * 20.0f);
      sums.push_back(unit(rng) * 5.0f);
    }
    children.resize(actions);
    for (auto& child : children) {
      for (uint64_t i = 0; i < rows; ++i) child.push_back(value(rng));
      // action_values holds raw pointers into children, so a copy of the fixture still points at
      // the original's children.
      action_values.push_back(child.data());
    }
    q.resize(actions);
  }

  RowUpdate update() {
    return RowUpdate{
        own_values.data(), own_reach.data(),     strategy.data(), regrets.data(), sums.data(),
        current.data(),    action_values.data(), q.data(),        actions,        rows};
  }
};

TEST(RowUpdate, BlockedRowsEqualTheOneRowLoopBitForBit) {
  const uint8_t variants[] = {kCfrPlus, kLinearCfr, kDcfr, kExperimental};
  for (uint8_t variant : variants) {
    CfrSettings settings;
    settings.variant = variant;
    settings.linear_weighting = true;
    settings.dcfr_alpha = 1.5;
    settings.positive_regret_discount = 0.1;
    settings.average_strategy_discount = 0.05;
    // Both paths share one set of factors, so any difference must come from the row code.
    const UpdateFactors factors = update_factors(settings, 7);
    for (uint32_t actions = 1; actions <= 7; ++actions) {
      // Rows below, at and past a block, and a ragged tail.
      for (uint64_t rows : {3u, 16u, 53u}) {
        SCOPED_TRACE(testing::Message() << "variant " << int{variant} << ", " << actions
                                        << " actions, " << rows << " rows");
        // The seed depends on actions and rows, so each combination gets different data.
        RowFixture fast(actions, rows, 100 + actions * rows);
        RowFixture plain = fast;
        // Repoint the copy at its own children so the two runs share no memory.
        plain.action_values.clear();
        for (auto& child : plain.children) plain.action_values.push_back(child.data());
        update_rows(fast.update(), factors);
        update_rows_reference(plain.update(), factors);
        EXPECT_EQ(fast.own_values, plain.own_values);
        EXPECT_EQ(fast.regrets, plain.regrets);
        EXPECT_EQ(fast.sums, plain.sums);
        EXPECT_EQ(fast.strategy, plain.strategy);
        EXPECT_EQ(fast.current, plain.current);
      }
    }
  }
}

}  // namespace
}  // namespace veltraxin::solver::engine
