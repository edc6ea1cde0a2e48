/*
 * Turns chip swings at tournament terminals into changes of ICM equity. A context is built once
 * from the request; it keeps the stacks, the payouts, the two seats and their equities at the
 * starting stacks. Each swing is priced by recomputing all equities after moving chips between the
 * two seats. Results are cached by whole-chip swing under a mutex, so a repeated swing costs one
 * lookup.
 */
#include "solver/engine/icm_terminal.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "icm/icm_equities.h"
#include "icm/icm_input.h"

namespace veltraxin::solver::engine {
namespace {

// Whole chips, halves away from zero, never below 0, saturating at 2^64 - 1.
uint64_t whole_chips(double chips) {
  // The negated test also sends NaN to 0.
  if (!(chips > 0.0)) return 0;
  const double rounded = std::round(chips);
  // This is 2^64 as a double; converting a value at or above it to uint64_t is undefined, so it
  // saturates instead.
  if (rounded >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(rounded);
}

std::vector<double> equities_of(const std::vector<uint64_t>& stacks,
                                const std::vector<double>& payouts) {
  auto equities = icm::icm_equities(stacks, payouts);
  // Equity failures are thrown as InvariantError rather than returned.
  if (!equities.ok()) throw InvariantError("ICM equities failed: " + equities.error().message);
  return std::move(equities).value();
}

}  // namespace

Result<std::unique_ptr<IcmTerminalContext>> build_icm_terminal_context(
    const IcmSolveContext& request) {
  VX_CHECK(check_icm_solve_context(request));
  VX_CHECK(icm::check_icm_input(request.stacks, request.payouts));
  auto context = std::make_unique<IcmTerminalContext>();
  context->stacks = request.stacks;
  context->payouts = request.payouts;
  context->oop_index = request.oop_index;
  context->ip_index = request.ip_index;
  // These are the equities at the unchanged stacks, which every cached utility is measured
  // against.
  const std::vector<double> base = equities_of(context->stacks, context->payouts);
  context->base_oop_equity = base.at(context->oop_index);
  context->base_ip_equity = base.at(context->ip_index);
  return context;
}

std::pair<double, double> compute_icm_terminal_utility(const IcmTerminalContext& context,
                                                       double d_oop, double d_ip) {
  std::vector<uint64_t> stacks = context.stacks;
  uint64_t& oop = stacks.at(context.oop_index);
  oop = whole_chips(static_cast<double>(oop) + d_oop);
  uint64_t& ip = stacks.at(context.ip_index);
  ip = whole_chips(static_cast<double>(ip) + d_ip);
  const std::vector<double> equities = equities_of(stacks, context.payouts);
  return {equities.at(context.oop_index), equities.at(context.ip_index)};
}

IcmUtilities icm_terminal_utility_locked(IcmTerminalContext& context, double x) {
  const double shorter = static_cast<double>(
      std::min(context.stacks.at(context.oop_index), context.stacks.at(context.ip_index)));
  // Capping at the shorter stack keeps a swing within what either player owns; e.g. stacks 300 and
  // 800 with x 1000.4 give a swing of 300, and x 99.6 and 100.4 both map to cache key 100.
  const uint64_t swing = whole_chips(std::min(x, shorter));
  {
    std::lock_guard lock(context.cache_mutex);
    if (const auto it = context.cache.find(swing); it != context.cache.end()) return it->second;
  }
  // The lock is released while equities are computed, so two threads may compute the same swing at
  // once; both store the same utilities.
  const double g = static_cast<double>(swing);
  const auto [oop_after_win, ip_after_loss] = compute_icm_terminal_utility(context, +g, -g);
  const auto [oop_after_loss, ip_after_win] = compute_icm_terminal_utility(context, -g, +g);
  const IcmUtilities utilities{
      oop_after_win - context.base_oop_equity, oop_after_loss - context.base_oop_equity,
      ip_after_win - context.base_ip_equity, ip_after_loss - context.base_ip_equity};
  {
    std::lock_guard lock(context.cache_mutex);
    context.cache[swing] = utilities;
  }
  return utilities;
}

}  // namespace veltraxin::solver::engine
