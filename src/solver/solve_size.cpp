#include "solver/solve_size.h"

#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "domain/tree_builder.h"

namespace veltraxin::solver {
namespace {

// Measured on real solves (flop spots with runouts, a few hundred combos a
// side); estimates, with room to spare, not exact figures.
// A strategy entry: `"id:AhKh":{` ... `}`, then per action `"0":0.12345678901234567,`.
constexpr std::uint64_t kStrategyKeyChars = 12;
constexpr std::uint64_t kStrategyActionChars = 24;
// An EV entry: `"AhKh":-12.345678901234567,`; every combo of both sides counted.
constexpr std::uint64_t kEvComboChars = 28;
constexpr std::uint64_t kEvNodeChars = 6;
// A tree node as JSON: its fields, two actions or so and its board; the id
// appears three times (its key, its field, its parent's children).
constexpr std::uint64_t kConfigNodeChars = 460;
constexpr std::uint64_t kConfigRangeComboChars = 14;
// In memory: the tree node the engine's configuration holds (node, id,
// actions, children, history, board) and the engine's per-node indices.
constexpr std::uint64_t kTreeNodeBytes = 900;
constexpr std::uint64_t kEngineNodeBytes = 160;
// Regrets, strategy sums and the current strategy: three f32 per entry.
constexpr std::uint64_t kTableEntryBytes = 12;
// Every engine node and terminal keeps, for each combo of both sides, the
// reach into it (f32); the values positions return live only along the walk.
constexpr std::uint64_t kPositionComboBytes = 4;

std::uint64_t weighted_combos(const domain::PlayerRange& range) {
  std::uint64_t n = 0;
  for (const auto& [key, weight] : range.combos) n += weight > 0.0 ? 1 : 0;
  return n;
}

std::uint64_t to_mb(std::uint64_t bytes) {
  return (bytes + 500'000) / 1'000'000;
}

}  // namespace

domain::TreeShape solve_tree_shape(const SolveConfig& config) {
  if (config.solve_turn || config.solve_river) {
    const domain::RunoutOptions options{config.max_runout_cards, config.runout_sampling_seed,
                                        config.solve_turn, config.solve_river};
    return domain::count_game_tree(config.spot, config.tree.bet_size_rules, options);
  }
  domain::TreeShape shape;
  for (const auto& [id, node] : config.tree.nodes) {
    ++shape.nodes;
    shape.id_chars += id.size();
    if (node.is_terminal) {
      ++shape.terminals;
    } else if (node.has_runout_action()) {
      ++shape.chance_nodes;
    } else if (!node.actions.empty()) {
      const std::size_t side = domain::stack_slot(node.active_player);
      ++shape.decisions[side];
      shape.decision_actions[side] += node.actions.size();
    }
  }
  return shape;
}

SolveSizeEstimate estimate_solve_size(const SolveConfig& config, const domain::TreeShape& shape) {
  std::array<std::uint64_t, 2> combos{};
  combos[domain::kIpStackSlot] = weighted_combos(config.ranges[domain::kIpRangeSlot]);
  combos[domain::kOopStackSlot] = weighted_combos(config.ranges[domain::kOopRangeSlot]);
  const std::uint64_t both = combos[0] + combos[1];
  const std::uint64_t mean_id = shape.nodes == 0 ? 0 : shape.id_chars / shape.nodes;

  SolveSizeEstimate size;
  size.nodes = shape.nodes;
  for (std::size_t s = 0; s < 2; ++s) {
    size.table_entries += shape.decision_actions[s] * combos[s];
    size.strategy_json_bytes += shape.decisions[s] * combos[s] * (mean_id + kStrategyKeyChars) +
                                shape.decision_actions[s] * combos[s] * kStrategyActionChars;
  }
  size.ev_json_bytes = shape.terminals * (mean_id + kEvNodeChars + both * kEvComboChars);
  size.config_json_bytes = shape.nodes * kConfigNodeChars + shape.id_chars * 3 +
                           both * kConfigRangeComboChars;
  size.engine_bytes = size.table_entries * kTableEntryBytes +
                      shape.nodes * (kTreeNodeBytes + kEngineNodeBytes) +
                      shape.nodes * both * kPositionComboBytes;
  return size;
}

Status check_solve_size(const SolveConfig& config, std::uint64_t memory_budget) {
  const SolveSizeEstimate size = estimate_solve_size(config, solve_tree_shape(config));
  const bool too_big = size.engine_bytes > memory_budget ||
                       size.strategy_json_bytes > kMaxStoredValueBytes ||
                       size.ev_json_bytes > kMaxStoredValueBytes ||
                       size.config_json_bytes > kMaxStoredValueBytes;
  if (!too_big) return {};
  return make_error(fmt::format(
      "Solve too large: {} nodes, about {} MB in memory and {} MB of results; set "
      "max_runout_cards or use fewer bet sizes",
      size.nodes, to_mb(size.engine_bytes), to_mb(size.result_bytes())));
}

std::uint64_t solve_memory_budget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 2;
}

}  // namespace veltraxin::solver
