/*
 * Builds and addresses the node tables. build_node_table_layout turns per-node action and combo
 * counts into prefix-sum offsets and three zeroed tables written by fill_table. node_table_range
 * bounds-checks one (node, row) slice, sum_average_strategy totals strategy sums over a node
 * range, and chance_child_weight weights the children of a chance node.
 */
#include "solver/engine/tables.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <string>

#include "core/huge_pages.h"

namespace veltraxin::solver::engine {

void fill_table(FlatTable<float>& table, std::size_t count, float value) {
  table.clear();
  reserve_advised(table, count);
  // With UninitializedAllocator this grows the table without writing it, so the first touch of
  // each page happens in the parallel fill below.
  table.resize(count);
  // 2^20 floats (4 MiB) per task.
  constexpr std::size_t kEntriesPerTask = std::size_t{1} << 20;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kEntriesPerTask),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      std::fill(table.begin() + static_cast<std::ptrdiff_t>(range.begin()),
                                table.begin() + static_cast<std::ptrdiff_t>(range.end()), value);
                    });
}

Result<NodeTables> build_node_table_layout(std::vector<uint32_t> action_counts,
                                           std::vector<uint32_t> combo_counts) {
  if (action_counts.size() != combo_counts.size()) {
    return make_error("action_counts and combo_counts must have one entry per node");
  }
  NodeTables tables;
  tables.node_offsets.assign(1, 0);
  tables.node_offsets.reserve(action_counts.size() + 1);
  // Prefix sums: action counts {3, 2} with combo counts {10, 5} give offsets {0, 30, 40} and a
  // total of 40; the products are taken in 64 bits so a large node cannot wrap 32-bit arithmetic.
  for (size_t n = 0; n < action_counts.size(); ++n) {
    tables.node_offsets.push_back(tables.node_offsets.back() +
                                  uint64_t{action_counts[n]} * uint64_t{combo_counts[n]});
  }
  const uint64_t total = tables.node_offsets.back();
  // The three tables are the solve's bulk, read and written at random by
  // every iteration: huge pages spare both the first-touch faults and TLB misses.
  for (FlatTable<float>* table :
       {&tables.regrets, &tables.strategy_sums, &tables.current_strategy}) {
    fill_table(*table, total, 0.0f);
  }
  // The count lists are moved in only after the loop has read them.
  tables.action_counts = std::move(action_counts);
  tables.combo_counts = std::move(combo_counts);
  return tables;
}

double chance_child_weight(uint64_t dealt, uint64_t legal) {
  if (dealt == 0) return 0.0;
  // A tree from outside may deal more children than there are cards left;
  // each then stands for one card of a deck that large.
  const uint64_t deck = std::max(dealt, legal);
  // At a deck of 4 or fewer, deck - 4 would be zero or wrap as unsigned, so each dealt child gets
  // an even share instead. Example: 10 dealt of 48 legal gives 48 / (10 * 44) ≈ 0.109, and a full
  // fan-out of 48 gives 1/44.
  if (deck <= 4) return 1.0 / static_cast<double>(dealt);
  return static_cast<double>(deck) /
         (static_cast<double>(dealt) * static_cast<double>(deck - 4));
}

RowSlices node_table_range(NodeTables& tables, uint64_t node, uint64_t row) {
  if (node >= tables.action_counts.size() || node + 1 >= tables.node_offsets.size()) {
    throw InvariantError("node index " + std::to_string(node) + " is outside the node tables");
  }
  const uint64_t actions = tables.action_counts[node];
  // Row r starts r * actions past the node's offset; checking end against the next node's offset
  // keeps an oversized row from reaching into the following node.
  const uint64_t start = tables.node_offsets[node] + row * actions;
  const uint64_t end = start + actions;
  if (end > tables.regrets.size() || end > tables.strategy_sums.size() ||
      end > tables.node_offsets[node + 1]) {
    throw InvariantError("row " + std::to_string(row) + " of node " + std::to_string(node) +
                         " is outside the node tables");
  }
  return RowSlices{std::span<float>(tables.regrets.data() + start, actions),
                   std::span<float>(tables.strategy_sums.data() + start, actions)};
}

double sum_average_strategy(const EngineTables& engine, uint64_t first, uint64_t last,
                            double start) {
  const NodeTables& t = engine.tables;
  // last may equal the node count, since offsets hold one more entry than nodes; first == last
  // sums nothing and returns start.
  if (last + 1 > t.node_offsets.size() || first > last) {
    throw InvariantError("node range is outside the node tables");
  }
  double sum = start;
  for (uint64_t i = t.node_offsets[first]; i < t.node_offsets[last]; ++i) {
    sum += static_cast<double>(t.strategy_sums[i]);
  }
  return sum;
}

}  // namespace veltraxin::solver::engine
