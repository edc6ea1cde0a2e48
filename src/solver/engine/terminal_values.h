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
  const SideCombos& mine = t.sides[side];
  const SideCombos& theirs = t.sides[opp];
  const size_t n = mine.size();
  for (size_t i = 0; i < n; ++i) out[i] = 0.0;
  if (info.kind == kNoTerminalKind) return;
  const BoardEntry& board = t.boards[info.board];
  const auto& own_live = board.sorted_live[side];
  const auto& opp_live = board.sorted_live[opp];

  if (info.kind == kTerminalFoldIp || info.kind == kTerminalFoldOop) {
    const int winner = info.kind == kTerminalFoldIp ? kIp : kOop;
    const double payoff = side == winner ? info.win[side] : info.lose[side];
    double total = 0.0;
    std::array<double, 52> card{};
    for (uint32_t j : opp_live) {
      const double r = static_cast<double>(opp_reach[j]);
      if (!(r > 0.0)) continue;
      total += r;
      card[theirs.card0[j]] += r;
      card[theirs.card1[j]] += r;
    }
    for (uint32_t i : own_live) {
      double compatible = total - card[mine.card0[i]] - card[mine.card1[i]];
      const uint32_t same = mine.same_in_other[i];
      if (same != kNoCombo && opp_reach[same] > 0)
        compatible += static_cast<double>(opp_reach[same]);
      out[i] = payoff * compatible;
    }
    return;
  }

  // Showdown or all-in.
  const uint64_t* own_value = board.values[side].data();
  const uint64_t* opp_value = board.values[opp].data();
  const double win = info.win[side];
  const double lose = info.lose[side];
  {
    double weaker = 0.0;
    std::array<double, 52> card{};
    size_t k = 0;
    for (uint32_t i : own_live) {
      const uint64_t v = own_value[i];
      while (k < opp_live.size() && opp_value[opp_live[k]] < v) {
        const uint32_t j = opp_live[k++];
        const double r = static_cast<double>(opp_reach[j]);
        if (!(r > 0.0)) continue;
        weaker += r;
        card[theirs.card0[j]] += r;
        card[theirs.card1[j]] += r;
      }
      out[i] = win * (weaker - card[mine.card0[i]] - card[mine.card1[i]]);
    }
  }
  {
    double stronger = 0.0;
    std::array<double, 52> card{};
    size_t k = opp_live.size();
    for (size_t pos = own_live.size(); pos-- > 0;) {
      const uint32_t i = own_live[pos];
      const uint64_t v = own_value[i];
      while (k > 0 && opp_value[opp_live[k - 1]] > v) {
        const uint32_t j = opp_live[--k];
        const double r = static_cast<double>(opp_reach[j]);
        if (!(r > 0.0)) continue;
        stronger += r;
        card[theirs.card0[j]] += r;
        card[theirs.card1[j]] += r;
      }
      out[i] += lose * (stronger - card[mine.card0[i]] - card[mine.card1[i]]);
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
