/*
 * Wires the ICM context to the terminal payoffs and drives iterations, terminal evaluation and the
 * strategy-sum total over the flat tables. Payoffs are cached per context: set_icm_context clears
 * the ready flag, and refresh_terminal_payoffs recomputes only when that flag is down or the
 * installed context differs from the one they were built for.
 */
#include "solver/engine/solver_engine.h"

#include <algorithm>

#include "solver/engine/iteration.h"
#include "solver/engine/terminal_values.h"

namespace veltraxin::solver::engine {

void set_icm_context(SolverEngine& engine, std::unique_ptr<IcmTerminalContext> context) {
  engine.icm_context = std::move(context);
  // Clearing the flag forces a recompute even if the new context lands at the old one's address;
  // before initialisation no terminals exist, so the refresh waits for run_cfr_iteration.
  engine.payoffs_ready = false;
  if (engine.initialized) refresh_terminal_payoffs(engine);
}

void refresh_terminal_payoffs(SolverEngine& engine) {
  if (engine.payoffs_ready && engine.payoffs_context == engine.icm_context.get()) return;
  for (TerminalInfo& info : engine.flat.terminals) {
    if (info.kind == kNoTerminalKind) continue;
    if (engine.icm_context) {
      const IcmUtilities u = icm_terminal_utility_locked(*engine.icm_context, info.chip_stake);
      info.win = {u.ip_win, u.oop_win};
      info.lose = {u.ip_lose, u.oop_lose};
    } else {
      // Chip payoffs are the same for both sides: win the stake or lose it.
      info.win = {info.chip_stake, info.chip_stake};
      info.lose = {-info.chip_stake, -info.chip_stake};
    }
  }
  engine.payoffs_context = engine.icm_context.get();
  engine.payoffs_ready = true;
}

void run_cfr_iteration(SolverEngine& engine) {
  if (!engine.initialized) throw InvariantError("run_cfr_iteration before initialize_solver");
  refresh_terminal_payoffs(engine);
  run_iteration(engine.flat);
}

std::pair<std::vector<double>, std::vector<double>> evaluate_terminal_node(
    const SolverEngine& engine, const std::string& id) {
  const EngineTables& t = engine.flat;
  std::vector<double> oop(t.combo_count(kOop), 0.0);
  std::vector<double> ip(t.combo_count(kIp), 0.0);
  const auto it = engine.terminal_index.find(id);
  // An unknown id or an unreached terminal yields zero vectors sized to each side's combo count.
  if (it == engine.terminal_index.end() || !t.terminal_recorded[it->second]) return {oop, ip};
  const uint64_t slot = it->second;
  const float* oop_reach = t.term_reach(kOop, slot);
  const float* ip_reach = t.term_reach(kIp, slot);
  // Each side is valued against the other side's reach.
  terminal_side_values<float>(t, slot, kOop, ip_reach, oop.data());
  terminal_side_values<float>(t, slot, kIp, oop_reach, ip.data());
  return {std::move(oop), std::move(ip)};
}

double sum_average_strategy(const SolverEngine& engine) {
  // -0.0 is the exact additive identity, so the result is just the strategy sums over every node.
  return sum_average_strategy(engine.flat, 0, engine.flat.node_count(), -0.0);
}

}  // namespace veltraxin::solver::engine
