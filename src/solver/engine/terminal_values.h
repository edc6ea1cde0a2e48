#pragma once
// Counterfactual values of one side at one terminal, against the opponent's
// reach. The hot spot of every iteration and exploitability walk.
//
// A combo's value sums, over the opponent combos that share no card with it and
// none with the board, the opponent's reach times the payoff. The plain pair
// loop costs (own combos x opponent combos); the sweep below costs O(n + m):
//  - fold: the compatible reach is the opponent's total reach, minus the reach
//    of the opponent combos holding either of our two cards, plus the reach of
//    the combo holding both (it was subtracted twice): inclusion-exclusion over
//    per-card reach sums;
//  - showdown: walking both sides in hand-strength order, a running sum (and
//    per-card running sums) gives the reach of the weaker opponent hands, and a
//    walk from the top the reach of the stronger ones. The combo holding both of
//    our cards is never strictly weaker or stronger (same cards, same value), so
//    it needs no correction there.
//
// A combo's own reach does not enter its value: a counterfactual value is what
// the combo would win had it played to this terminal. A combo that stopped
// reaching a line (an action its strategy dropped to 0) must still see what
// the line is worth, or it could never come back to it.
//
// The pair loop stays as `terminal_side_values_reference`, the yardstick the
// tests hold the sweep to.

#include <array>
#include <cstdint>

#include "solver/engine/tables.h"

namespace veltraxin::solver::engine {

// Values with the payoffs of `info` (its kind, board, win and lose).
template <class Reach>
void terminal_side_values_with(const EngineTables& t, const TerminalInfo& info, int side,
                               const Reach* opp_reach, double* out) {
  const int opp = 1 - side;
  if (info.kind == kNoTerminalKind) {
    for (size_t i = 0; i < t.sides[side].size(); ++i) out[i] = 0.0;
    return;
  }
  const BoardEntry& board = t.boards[info.board];
  const StrengthOrder& mine = board.order[side];
  const StrengthOrder& theirs = board.order[opp];
  // A combo that touches the board cannot be held here; every live one is
  // written below.
  for (uint32_t i : mine.dead) out[i] = 0.0;
  const size_t n = mine.size();
  const size_t m = theirs.size();
  // Opponent combos without reach are skipped rather than added as 0: once
  // the strategies settle many lines carry little of a range, and a skip
  // saves three dependent additions.

  if (info.kind == kTerminalFoldIp || info.kind == kTerminalFoldOop) {
    const int winner = info.kind == kTerminalFoldIp ? kIp : kOop;
    const double payoff = side == winner ? info.win[side] : info.lose[side];
    double total = 0.0;
    std::array<double, 52> card{};
    for (size_t k = 0; k < m; ++k) {
      const double r = static_cast<double>(opp_reach[theirs.combo[k]]);
      if (!(r > 0.0)) continue;
      total += r;
      card[theirs.card0[k]] += r;
      card[theirs.card1[k]] += r;
    }
    for (size_t p = 0; p < n; ++p) {
      double compatible = total - card[mine.card0[p]] - card[mine.card1[p]];
      const uint32_t same = mine.same_in_other[p];
      if (same != kNoCombo && opp_reach[same] > 0)
        compatible += static_cast<double>(opp_reach[same]);
      out[mine.combo[p]] = payoff * compatible;
    }
    return;
  }

  // Showdown or all-in.
  const double win = info.win[side];
  const double lose = info.lose[side];
  {
    double weaker = 0.0;
    std::array<double, 52> card{};
    size_t k = 0;
    for (size_t p = 0; p < n; ++p) {
      for (const size_t end = mine.weaker_end[p]; k < end; ++k) {
        const double r = static_cast<double>(opp_reach[theirs.combo[k]]);
        if (!(r > 0.0)) continue;
        weaker += r;
        card[theirs.card0[k]] += r;
        card[theirs.card1[k]] += r;
      }
      out[mine.combo[p]] = win * (weaker - card[mine.card0[p]] - card[mine.card1[p]]);
    }
  }
  {
    double stronger = 0.0;
    std::array<double, 52> card{};
    size_t k = m;
    for (size_t p = n; p-- > 0;) {
      for (const size_t begin = mine.stronger_begin[p]; k > begin;) {
        --k;
        const double r = static_cast<double>(opp_reach[theirs.combo[k]]);
        if (!(r > 0.0)) continue;
        stronger += r;
        card[theirs.card0[k]] += r;
        card[theirs.card1[k]] += r;
      }
      out[mine.combo[p]] += lose * (stronger - card[mine.card0[p]] - card[mine.card1[p]]);
    }
  }
}

template <class Reach>
void terminal_side_values(const EngineTables& t, uint64_t terminal, int side,
                          const Reach* opp_reach, double* out) {
  terminal_side_values_with(t, t.terminals[terminal], side, opp_reach, out);
}

// The plain pair loop: the reference the sweep must agree with.
template <class Reach>
void terminal_side_values_reference(const EngineTables& t, uint64_t terminal, int side,
                                    const Reach* opp_reach, double* out) {
  const int opp = 1 - side;
  const SideCombos& mine = t.sides[side];
  const SideCombos& theirs = t.sides[opp];
  for (size_t i = 0; i < mine.size(); ++i) out[i] = 0.0;
  const TerminalInfo& info = t.terminals[terminal];
  if (info.kind == kNoTerminalKind) return;
  const BoardEntry& board = t.boards[info.board];
  const bool fold = info.kind == kTerminalFoldIp || info.kind == kTerminalFoldOop;
  const int winner = info.kind == kTerminalFoldIp ? kIp : kOop;
  for (size_t i = 0; i < mine.size(); ++i) {
    if ((mine.mask[i] & board.mask) != 0) continue;
    double sum = 0.0;
    for (size_t j = 0; j < theirs.size(); ++j) {
      const double r = static_cast<double>(opp_reach[j]);
      if (!(r > 0.0)) continue;
      if ((theirs.mask[j] & board.mask) != 0 || (theirs.mask[j] & mine.mask[i]) != 0) continue;
      double payoff;
      if (fold) {
        payoff = side == winner ? info.win[side] : info.lose[side];
      } else {
        const uint64_t a = board.values[side][i];
        const uint64_t b = board.values[opp][j];
        payoff = a > b ? info.win[side] : (a < b ? info.lose[side] : 0.0);
      }
      sum += r * payoff;
    }
    out[i] = sum;
  }
}

}  // namespace veltraxin::solver::engine
