#pragma once
// The engine's front door for callers that want one whole solve in one call,
// stoppable from another thread, plus the checks the solve commands run on a
// configuration before they start a solve.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "domain/game_tree.h"
#include "solver/solve_config.h"
#include "solver/solve_results.h"
#include "solver/solve_state.h"

namespace veltraxin::solver::engine {

struct SolveOutput {
  SolveState state;
  StrategyMap strategy;
  EVMap ev;
};

struct RunoutCheck {
  uint32_t runouts_total = 0;
  uint32_t runouts_used = 0;
  LibraryRunoutMode runout_mode = LibraryRunoutMode::NotApplicable;
  std::optional<std::string> warning;

  bool operator==(const RunoutCheck&) const = default;
};

// Solves the configuration on the calling thread. Never fails: a refused
// configuration, or a solve that broke an internal invariant, comes back with
// `error` set in the state and empty maps. The cancel flag is polled before
// every iteration and while paused.
SolveOutput solve_with_external_cancel(SolveConfig config, SolveState& state,
                                       std::shared_ptr<std::atomic<bool>> cancel);

struct SolverEngine;

// The same solve, ending with the engine itself instead of the two maps, for
// callers that read the average strategy from its tables and write the
// result texts from it: `engine` holds the finalised tables, or is null when
// the configuration was refused or the solve failed (`state.error` says why).
struct EngineSolveOutput {
  SolveState state;
  std::unique_ptr<SolverEngine> engine;
};
EngineSolveOutput solve_engine_with_external_cancel(SolveConfig config, SolveState& state,
                                                    std::shared_ptr<std::atomic<bool>> cancel);

// The river-without-turn and runout-less chance node checks, then the tree's
// structure (missing root or children, cycles, a node under two parents, lines
// too deep to walk) when the tree has nodes.
Status validate_solve_tree(const SolveConfig& config);

// Compares the fan-out of the shallowest chance node with the cards that could
// be dealt there.
RunoutCheck detect_runout_truncation(const SolveConfig& config);

// Chance nodes: not terminal, and either dealing runout cards or left without
// actions on a later street (runout actions missing). Ordered by id.
std::vector<const domain::GameTreeNode*> collect_runout_nodes(
    const std::unordered_map<std::string, domain::GameTreeNode>& nodes);

SolveOutput build_empty_solve_output(SolveState state);

}  // namespace veltraxin::solver::engine
