#pragma once
// How many chips change hands at a terminal.
//
// Every payoff of the engine (iteration, exploitability, EV output, the ICM
// swing) is measured from one reference: the start of the hand, with the
// initial pot owned half by each player. From there a player who wins a pot P
// gains what the loser put in plus the loser's half of the initial pot, which
// is (P - |stack_oop - stack_ip|) / 2 when the stacks differ by the chips that
// were bet but not matched. Measuring a fold from the winner's last bet instead
// would make folding to a bet cost as much as calling and losing, and the
// solver could never learn to fold.

#include <cstdint>

namespace veltraxin::solver::engine {

// The rake taken from a pot of `pot` chips: rake_pct of the pot (nothing when
// the rate is 0 or below), limited to rake_cap unless the cap is 0.
double rake_amount(double pot, double rake_pct, uint64_t rake_cap);

// Chips won by the player who did not fold: (P - |stack_oop - stack_ip|) / 2.
// Folds are not raked.
double fold_stake(uint64_t pot, uint64_t stack_oop, uint64_t stack_ip);

// Chips won by the better hand at a showdown or all-in terminal:
// (P - rake - |stack_oop - stack_ip|) / 2. A tie pays nothing.
double showdown_stake(uint64_t pot, uint64_t stack_oop, uint64_t stack_ip, double rake_pct,
                      uint64_t rake_cap);

}  // namespace veltraxin::solver::engine
