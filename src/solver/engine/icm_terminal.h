#pragma once
// ICM utilities at the terminals of a tournament solve: when chips are not
// money, a terminal pays the change of each player's tournament equity
// (Independent Chip Model) instead of the chips won or lost.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/result.h"
#include "solver/solve_config.h"

namespace veltraxin::solver::engine {

struct IcmUtilities {
  double oop_win = 0.0;
  double oop_lose = 0.0;
  double ip_win = 0.0;
  double ip_lose = 0.0;

  bool operator==(const IcmUtilities&) const = default;
};

struct IcmTerminalContext {
  std::vector<std::uint64_t> stacks;
  std::vector<double> payouts;
  std::uint64_t oop_index = 0;
  std::uint64_t ip_index = 0;
  double base_oop_equity = 0.0;
  double base_ip_equity = 0.0;
  // Utilities by swing; grows during the solve. Guarded by `cache_mutex`, held
  // only for a lookup or a store, never while equities are computed.
  std::unordered_map<std::uint64_t, IcmUtilities> cache;
  mutable std::mutex cache_mutex;
};

// Builds the context from the request: refuses an empty `stacks`, a seat index
// outside it and two equal seats, and any input the ICM engine refuses.
Result<std::unique_ptr<IcmTerminalContext>> build_icm_terminal_context(
    const IcmSolveContext& request);

// The two players' equities after their stacks change by d_oop and d_ip chips
// (rounded to whole chips, never below 0). Does not use the cache.
std::pair<double, double> compute_icm_terminal_utility(const IcmTerminalContext& context,
                                                       double d_oop, double d_ip);

// The four utilities for a swing of x chips, x cut to the shorter of the two
// players' stacks and rounded to whole chips.
IcmUtilities icm_terminal_utility_locked(IcmTerminalContext& context, double x);

}  // namespace veltraxin::solver::engine
