/*
 * Turns a terminal's pot and remaining stacks into the chips the winner gains, with unmatched
 * chips removed and rake taken only at showdowns.
 */
#include "solver/engine/terminal_payoff.h"

namespace veltraxin::solver::engine {
namespace {

double unmatched_chips(uint64_t stack_oop, uint64_t stack_ip) {
  // Branching keeps the unsigned subtraction from wrapping.
  return stack_oop > stack_ip ? static_cast<double>(stack_oop - stack_ip)
                              : static_cast<double>(stack_ip - stack_oop);
}

}  // namespace

double rake_amount(double pot, double rake_pct, uint64_t rake_cap) {
  // A negative or NaN rate becomes 0.
  const double rate = rake_pct > 0.0 ? rake_pct : 0.0;
  if (!(rate > 0.0)) return 0.0;
  double rake = rate * pot;
  if (rake_cap != 0 && rake > static_cast<double>(rake_cap)) rake = static_cast<double>(rake_cap);
  return rake;
}

double fold_stake(uint64_t pot, uint64_t stack_oop, uint64_t stack_ip) {
  return (static_cast<double>(pot) - unmatched_chips(stack_oop, stack_ip)) / 2.0;
}

double showdown_stake(uint64_t pot, uint64_t stack_oop, uint64_t stack_ip, double rake_pct,
                      uint64_t rake_cap) {
  const double p = static_cast<double>(pot);
  // Example: pot 100, stacks 200 and 150, 5% rake capped at 3: rake 3, stake (100 - 3 - 50) / 2 =
  // 23.5; the fold stake there is 25.
  return (p - rake_amount(p, rake_pct, rake_cap) - unmatched_chips(stack_oop, stack_ip)) / 2.0;
}

}  // namespace veltraxin::solver::engine
