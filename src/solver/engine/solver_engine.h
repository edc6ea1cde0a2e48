#pragma once
// The postflop CFR engine: one betting tree, two ranges, solved by
// counterfactual regret minimisation (Zinkevich et al. 2007) with the CFR+,
// linear, discounted (Brown & Sandholm 2019) and experimental update rules.
//
// The policy played at each iteration does not converge; the average strategy
// (the normalised strategy sums) does. `finalize_solve_tables` writes it into
// `current_strategy` once the run ends.
//
// Lifecycle: new_solver_engine -> (icm context, cancel flag) -> initialize_solver
// -> run_cfr_iteration ... -> finalize_solve_tables -> outputs. The engine runs
// on its owner's thread; only independent subtrees fan out to the TBB pool.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/result.h"
#include "domain/card.h"
#include "domain/combo.h"
#include "domain/range.h"
#include "solver/engine/icm_terminal.h"
#include "solver/engine/tables.h"
#include "solver/solve_config.h"

namespace veltraxin::solver::engine {

struct EngineCombo {
  double weight = 0.0;  // range weight, at most 1
  domain::Combo cards;  // lower card index first
};

struct SolverEngine {
  explicit SolverEngine(std::shared_ptr<const SolveConfig> shared)
      : shared_config(std::move(shared)), config(*shared_config) {}

  // Shared with whoever started the solve: a runout tree is too big to copy,
  // and the engine only reads it.
  std::shared_ptr<const SolveConfig> shared_config;
  const SolveConfig& config;
  std::vector<EngineCombo> oop_combos;
  std::vector<EngineCombo> ip_combos;
  std::unordered_map<std::string, std::uint64_t> oop_combo_index;
  std::unordered_map<std::string, std::uint64_t> ip_combo_index;
  std::unordered_map<std::string, std::uint64_t> node_index;
  std::unordered_map<std::string, std::uint64_t> terminal_index;
  EngineTables flat;
  bool initialized = false;

  // Set by the owner (another thread may set them); polled before every
  // iteration by run_solve_loop.
  std::atomic<bool> cancel_requested{false};
  std::atomic<bool> paused{false};
  std::shared_ptr<std::atomic<bool>> external_cancel;

  // Absent: chip payoffs. Present: ICM utilities at every terminal.
  std::unique_ptr<IcmTerminalContext> icm_context;
  // The context the terminal payoffs were last computed for.
  const IcmTerminalContext* payoffs_context = nullptr;
  bool payoffs_ready = false;

  std::uint64_t iteration() const { return flat.iteration; }
  std::size_t node_count() const { return flat.node_count(); }
  const std::vector<EngineCombo>& combos(int side) const {
    return side == kOop ? oop_combos : ip_combos;
  }
};

std::unique_ptr<SolverEngine> new_solver_engine(SolveConfig config);
std::unique_ptr<SolverEngine> new_solver_engine(std::shared_ptr<const SolveConfig> config);

// Builds every table from the configuration. Throws InvariantError when the
// tree is malformed (check_engine_tree refuses it); callers that take trees
// from outside check first.
void initialize_solver(SolverEngine& engine);

// The structure the engine relies on, beyond the domain's tree check: no node
// reached from two different parents, and no line deeper than kMaxEngineDepth.
inline constexpr std::size_t kMaxEngineDepth = 255;
Status check_engine_tree(const domain::GameTree& tree);

// Combos of a range with weight above 0, weight clamped to 1; keys that do not
// parse, and keys naming the same card twice, are dropped. Sorted by cards.
std::vector<EngineCombo> collect_weighted_combos(const domain::PlayerRange& range);

std::vector<std::uint64_t> compute_combo_hand_values(const std::vector<EngineCombo>& combos,
                                                     std::span<const domain::Card> board);

// Hand values of both sides on a board (OOP first), from the board cache; the
// spot board's when the board is not cached.
std::pair<const std::vector<std::uint64_t>*, const std::vector<std::uint64_t>*> lookup_board_entry(
    const SolverEngine& engine, std::span<const domain::Card> board);

// Installs (or removes, with null) the ICM context; terminal payoffs follow.
void set_icm_context(SolverEngine& engine, std::unique_ptr<IcmTerminalContext> context);

// Recomputes each terminal's win and lose payoffs for the current context.
void refresh_terminal_payoffs(SolverEngine& engine);

// One CFR iteration.
void run_cfr_iteration(SolverEngine& engine);

// Both sides' values at a terminal from the reach the last iteration stored
// for it (zeros for an unknown id or an unreached terminal): OOP list, IP list.
std::pair<std::vector<double>, std::vector<double>> evaluate_terminal_node(
    const SolverEngine& engine, const std::string& id);

double sum_average_strategy(const SolverEngine& engine);

}  // namespace veltraxin::solver::engine
