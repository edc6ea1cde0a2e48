#pragma once
// How big a solve will be before anything is built: the engine's tables in
// memory and the texts the solve stores (strategy map, EV map, configuration),
// from the tree's shape alone. A runout tree grows with the cards dealt on
// every street, and one that does not fit must be refused before it is built,
// not found out by the kernel's OOM killer or by SQLite refusing the row.
#include <cstdint>

#include "core/result.h"
#include "domain/runout.h"
#include "solver/solve_config.h"

namespace veltraxin::solver {

// SQLite's default limit on one string or blob value.
inline constexpr std::uint64_t kMaxStoredValueBytes = 1'000'000'000;

struct SolveSizeEstimate {
  std::uint64_t nodes = 0;
  std::uint64_t table_entries = 0;  // regret rows times actions, both sides
  std::uint64_t engine_bytes = 0;
  std::uint64_t strategy_json_bytes = 0;
  std::uint64_t ev_json_bytes = 0;
  std::uint64_t config_json_bytes = 0;

  std::uint64_t result_bytes() const {
    return strategy_json_bytes + ev_json_bytes + config_json_bytes;
  }
};

// The tree a solve will run on: the runout tree start_solve builds when the
// configuration asks for later streets, otherwise the tree as it stands.
domain::TreeShape solve_tree_shape(const SolveConfig& config);

SolveSizeEstimate estimate_solve_size(const SolveConfig& config, const domain::TreeShape& shape);

// Fails with "Solve too large: ..." when the engine would need more than
// `memory_budget` bytes, or when the strategy map, the EV map or the
// configuration as JSON would pass SQLite's limit for one value.
Status check_solve_size(const SolveConfig& config, std::uint64_t memory_budget);

// Half the machine's physical memory: what one solve may take.
std::uint64_t solve_memory_budget();

}  // namespace veltraxin::solver
