/*
 * Validates a solve configuration, runs the CFR+ loop with a cancel flag shared with the caller,
 * and turns the engine into strategy and EV maps. Validation follows a fixed order: tree shape,
 * non-empty tree, active ranges, then the engine's own tree check. Any refusal or caught exception
 * is written to the state's error, and an output without an engine or with empty maps comes back
 * instead of an exception. detect_runout_truncation compares the shallowest chance node's fan-out
 * with the cards left in the deck.
 */
#include "solver/engine/api.h"

#include <algorithm>
#include <exception>

#include "core/log.h"
#include "solver/engine/output.h"
#include "solver/engine/solve_loop.h"
#include "solver/engine/solver_engine.h"

namespace veltraxin::solver::engine {
namespace {

constexpr const char* kApiTarget = "veltraxin_lib::solver::engine::api";

// A node with a board but no actions also counts here. check_solve_tree_shape rejects such a node,
// yet collect_runout_nodes still collects it.
bool is_chance_node(const domain::GameTreeNode& node) {
  return !node.is_terminal &&
         (node.has_runout_action() || (node.actions.empty() && node.board.has_value()));
}

// Sorting the pointers by id makes the checks and the first reported error independent of the
// map's iteration order. The pointers stay valid only while the map is unchanged.
std::vector<const domain::GameTreeNode*> nodes_by_id(
    const std::unordered_map<std::string, domain::GameTreeNode>& nodes) {
  std::vector<const domain::GameTreeNode*> ordered;
  ordered.reserve(nodes.size());
  for (const auto& [id, node] : nodes) ordered.push_back(&node);
  std::sort(ordered.begin(), ordered.end(),
            [](const auto* a, const auto* b) { return a->id < b->id; });
  return ordered;
}

// The two checks of the configuration's shape, in the order the page expects.
Status check_solve_tree_shape(const SolveConfig& config) {
  if (config.solve_river && !config.solve_turn) {
    return make_error(
        "solve_river=true requires solve_turn=true (river runouts are layered on top of turn "
        "runouts).");
  }
  for (const domain::GameTreeNode* node : nodes_by_id(config.tree.nodes)) {
    // Only the first malformed node in id order is reported.
    if (!node->is_terminal && node->actions.empty() && node->board.has_value()) {
      return make_error("Chance node " + node->id + " has no runout actions — tree is malformed.");
    }
  }
  return {};
}

// Only a weight above zero counts, so an empty range, or one whose weights are all zero or below,
// is inactive.
bool has_active_combo(const domain::PlayerRange& range) {
  return std::any_of(range.combos.begin(), range.combos.end(),
                     [](const auto& entry) { return entry.second > 0.0; });
}

SolveOutput refuse(SolveState& state, std::string message) {
  state.error = std::move(message);
  // The error travels in a clone of the state, paired with empty strategy and EV maps.
  return build_empty_solve_output(clone_solve_state(state));
}

}  // namespace

Status validate_solve_tree(const SolveConfig& config) {
  VX_CHECK(check_solve_tree_shape(config));
  // An empty tree passes here, although the solve itself refuses it.
  if (!config.tree.nodes.empty()) VX_CHECK(check_engine_tree(config.tree));
  return {};
}

SolveOutput build_empty_solve_output(SolveState state) {
  return SolveOutput{std::move(state), StrategyMap{}, EVMap{}};
}

std::vector<const domain::GameTreeNode*> collect_runout_nodes(
    const std::unordered_map<std::string, domain::GameTreeNode>& nodes) {
  std::vector<const domain::GameTreeNode*> chance;
  for (const domain::GameTreeNode* node : nodes_by_id(nodes)) {
    if (is_chance_node(*node)) chance.push_back(node);
  }
  return chance;
}

RunoutCheck detect_runout_truncation(const SolveConfig& config) {
  const auto chance = collect_runout_nodes(config.tree.nodes);
  if (chance.empty()) return RunoutCheck{};
  // The shallowest chance node; among equals the first by id.
  const domain::GameTreeNode* shallowest =
      *std::min_element(chance.begin(), chance.end(),
                        [](const auto* a, const auto* b) { return a->depth < b->depth; });
  // For example, a chance node with 10 actions on a 4-card board leaves 48 legal cards; since 10
  // is less than 48, the mode is ApproximateSampled with 10 of 48 used. With 48 actions, it is
  // FullEnumeration.
  const size_t fan_out = shallowest->actions.size();
  const size_t board_cards =
      shallowest->board ? shallowest->board->cards.size() : config.spot.board.cards.size();
  // Keeps the unsigned subtraction from wrapping when a board reports more than 52 cards.
  const size_t legal = board_cards > 52 ? 0 : 52 - board_cards;
  RunoutCheck check;
  check.runouts_total = static_cast<uint32_t>(legal);
  check.runouts_used = static_cast<uint32_t>(fan_out);
  if (fan_out < legal) {
    check.runout_mode = LibraryRunoutMode::ApproximateSampled;
    check.warning = "Multi-street solve used a truncated runout fan-out (" +
                    std::to_string(fan_out) + " of " + std::to_string(legal) +
                    " legal cards). Results are an unbiased subset average, NOT a full "
                    "equilibrium of the real game. Use max_runout_cards = None for results you "
                    "can act on.";
  } else {
    check.runout_mode = LibraryRunoutMode::FullEnumeration;
  }
  return check;
}

EngineSolveOutput solve_engine_with_external_cancel(SolveConfig config, SolveState& state,
                                                    std::shared_ptr<std::atomic<bool>> cancel) {
  VX_INFO(kApiTarget, "Starting CFR+ solve (external cancel): {} iterations max",
          config.max_iterations);
  // The caller's state also keeps the message, and the returned output has no engine, which
  // solve_with_external_cancel relies on.
  auto refused = [&](std::string message) {
    state.error = std::move(message);
    return EngineSolveOutput{clone_solve_state(state), nullptr};
  };
  if (const Status shape = check_solve_tree_shape(config); !shape.ok()) {
    return refused(shape.error().message);
  }
  if (config.tree.nodes.empty()) return refused("Game tree is empty — no nodes to solve");
  for (const domain::PlayerRange& range : config.ranges) {
    if (!has_active_combo(range)) return refused("One or both ranges have no active combos");
  }
  if (const Status structure = check_engine_tree(config.tree); !structure.ok()) {
    return refused(structure.error().message);
  }
  try {
    auto engine = new_solver_engine(std::move(config));
    // The flag is attached before the loop starts, so a cancel raised at any point of the loop can
    // be seen.
    engine->external_cancel = std::move(cancel);
    SolveState final_state = run_solve_loop(*engine, state);
    if (final_state.converged) {
      VX_INFO(kApiTarget, "Solve converged after {} iterations", final_state.iteration);
    } else if (final_state.cancelled) {
      VX_INFO(kApiTarget, "Solve cancelled (external) at iteration {}", final_state.iteration);
    }
    // The engine is handed back so its strategy and EV can be read after the solve.
    return EngineSolveOutput{std::move(final_state), std::move(engine)};
  } catch (const std::exception& failure) {
    // A broken invariant, or a table there is no memory for, ends this
    // solve, not the caller's thread.
    VX_ERROR(kApiTarget, "Solve failed: {}", failure_text(failure));
    return refused("Solve failed: " + failure_text(failure));
  }
}

SolveOutput solve_with_external_cancel(SolveConfig config, SolveState& state,
                                       std::shared_ptr<std::atomic<bool>> cancel) {
  EngineSolveOutput solved = solve_engine_with_external_cancel(std::move(config), state,
                                                               std::move(cancel));
  // A missing engine means a refusal; the state passed back already carries its error.
  if (!solved.engine) return build_empty_solve_output(std::move(solved.state));
  try {
    return SolveOutput{std::move(solved.state), build_strategy_map(*solved.engine),
                       build_ev_map(*solved.engine)};
  } catch (const std::exception& failure) {
    VX_ERROR(kApiTarget, "Solve failed: {}", failure_text(failure));
    // Building the maps can throw too. The error is then written to the caller's state, and the
    // maps come back empty.
    return refuse(state, "Solve failed: " + failure_text(failure));
  }
}

}  // namespace veltraxin::solver::engine
