/*
 * Prices a hero's call or jam against one villain under ICM. It builds the table's stacks after
 * each outcome, asks the ICM engine for the hero's equity in each, and weighs them by the clamped
 * hero equity and, for a jam, by the villain's call frequency. A fold action, and a jam without a
 * call frequency, go through the call pricing. Degenerate seats or stacks yield a skip, and the
 * engine's refusals yield an error.
 */
#include "icm/decision.h"

#include <algorithm>
#include <vector>

#include "icm/all_in_stacks.h"
#include "icm/icm_equities.h"

namespace veltraxin::icm {
namespace {

DecisionResult skipped(const DecisionInput& input, std::string_view reason) {
  return skipped_decision<DecisionResult>(input, reason);
}

// A positive ICM gain keeps the action and anything else folds; a fold action reports fold
// whatever the figures.
DecisionVerdict verdict_for(HeroAction action, double delta_ev) {
  switch (action) {
    case HeroAction::call:
      return delta_ev > 0.0 ? DecisionVerdict::call : DecisionVerdict::fold;
    case HeroAction::jam:
      return delta_ev > 0.0 ? DecisionVerdict::jam : DecisionVerdict::fold;
    case HeroAction::fold:
      break;
  }
  return DecisionVerdict::fold;
}

}  // namespace

Result<DecisionResult> analyze_tournament_decision(const DecisionInput& input) {
  if (input.hero_action == HeroAction::jam) return evaluate_jam_decision(input);
  return evaluate_call_decision(input);
}

Result<DecisionResult> evaluate_call_decision(const DecisionInput& input) {
  const auto& stacks = input.icm_input.stacks;
  const auto& payouts = input.icm_input.payouts;
  const std::size_t h = input.hero_index;
  const std::size_t v = input.villain_index;
  if (all_in_degenerate(stacks, h, v, input.hero_stack_at_risk)) {
    return skipped(input, kDegenerateDecisionReason);
  }
  // The hero cannot put in more than he has: a stack of 500 with 800 at risk calls 500.
  const std::uint64_t called = std::min(stacks[h], input.hero_stack_at_risk);
  VX_TRY(const AllInStacks outcomes,
         call_all_in_stacks(stacks, h, v, input.pot_before_action, called));
  VX_TRY(const AllInEquities equities, all_in_equities(outcomes, payouts, h));
  const double win = equities.win;
  const double lose = equities.lose;
  const double fold = equities.fold;

  // Out-of-range equities are clamped, so 1.3 is priced as 1.
  const double e = clamp_unit(input.hero_equity_vs_villain_range);
  const auto pot = static_cast<double>(input.pot_before_action);
  const auto d = static_cast<double>(called);
  DecisionResult result;
  result.ev_action_icm = (1.0 - e) * lose + e * win;
  result.ev_fold_icm = fold;
  result.delta_ev = result.ev_action_icm - fold;
  // Chip break-even: a pot of 300 and a call of 100 need 100 / 400 = 0.25.
  result.equity_needed_chipev = d / (pot + d);
  // When winning and losing leave the hero the same ICM equity, the chip break-even stands in.
  result.equity_needed_icm = break_even_equity(fold, win, lose, result.equity_needed_chipev);
  result.icm_premium = result.equity_needed_icm - result.equity_needed_chipev;
  // Chips gained over folding are the pot when winning and the call when losing; e 0.3, pot 300
  // and call 100 give 90 - 70 = 20.
  result.delta_ev_chips = pot * e - (1.0 - e) * d;
  result.delta_ev_margin = decision_margin(result.delta_ev, input.confidence);
  result.hero_equity = e;
  result.confidence = input.confidence;
  result.verdict = verdict_for(input.hero_action, result.delta_ev);
  return result;
}

Result<DecisionResult> evaluate_jam_decision(const DecisionInput& input) {
  if (!input.villain_call_frequency) return evaluate_call_decision(input);
  const auto& stacks = input.icm_input.stacks;
  const auto& payouts = input.icm_input.payouts;
  const std::size_t h = input.hero_index;
  const std::size_t v = input.villain_index;
  if (all_in_degenerate(stacks, h, v, input.hero_stack_at_risk)) {
    return skipped(input, kDegenerateJamReason);
  }
  const std::uint64_t jam = std::min(stacks[h], input.hero_stack_at_risk);
  // Only chips the villain can cover are at stake: a hero with 1000 jamming into a villain with
  // 400 risks 400, and the rest stays with him.
  const std::uint64_t matched = std::min(stacks[v], jam);
  const std::uint64_t pot = input.pot_before_action;

  // Villain folds; called and won; called and lost; hero folds.
  std::vector<std::uint64_t> villain_folds(stacks.begin(), stacks.end());
  // Each outcome moves the pot and the matched chips between the two stacks; an add_chips failure
  // returns its error before any pricing.
  VX_TRY(villain_folds[h], add_chips(stacks[h], pot));
  std::vector<std::uint64_t> called_won = villain_folds;
  VX_TRY(called_won[h], add_chips(villain_folds[h], matched));
  called_won[v] = stacks[v] - matched;
  std::vector<std::uint64_t> called_lost(stacks.begin(), stacks.end());
  called_lost[h] = stacks[h] - matched;
  VX_TRY(const std::uint64_t pot_and_match, add_chips(pot, matched));
  VX_TRY(called_lost[v], add_chips(stacks[v], pot_and_match));
  std::vector<std::uint64_t> hero_folds(stacks.begin(), stacks.end());
  VX_TRY(hero_folds[v], add_chips(stacks[v], pot));

  VX_TRY(const double vf, decision_icm_equity(villain_folds, payouts, h));
  VX_TRY(const double cw, decision_icm_equity(called_won, payouts, h));
  VX_TRY(const double cl, decision_icm_equity(called_lost, payouts, h));
  VX_TRY(const double fold, decision_icm_equity(hero_folds, payouts, h));

  const double e = clamp_unit(input.hero_equity_vs_villain_range);
  const double g = clamp_unit(*input.villain_call_frequency);
  const auto p = static_cast<double>(pot);
  const auto c = static_cast<double>(matched);
  const auto s = static_cast<double>(stacks[h]);
  DecisionResult result;
  result.ev_action_icm = g * ((1.0 - e) * cl + e * cw) + (1.0 - g) * vf;
  result.ev_fold_icm = fold;
  result.delta_ev = result.ev_action_icm - fold;

  // Break-even equities of a jam: the equity e at which
  // g (e W + (1 - e) L) + (1 - g) VF equals folding, in equity and in chips.
  // When calls never happen (or win nothing) no equity moves the jam's worth:
  // it is either always better than folding (0) or never (1).
  const double icm_slope = (cw - cl) * g;
  // Solving g (e cw + (1 - e) cl) + (1 - g) vf = fold for e gives icm_gap / icm_slope.
  const double icm_gap = fold - (1.0 - g) * vf - g * cl;
  result.equity_needed_icm = std::abs(icm_slope) < kBreakEvenEpsilon
                                 ? (icm_gap > 0.0 ? 1.0 : 0.0)
                                 : clamp_unit(icm_gap / icm_slope);
  const double chip_slope = (p + 2.0 * c) * g;
  // The same in chips, from the hero's stack s after each outcome (s + p, s + p + c, s - c, s); s
  // 1000, p 200, c 400 and g 0.5 give 100 / 500 = 0.2.
  const double chip_gap = s - (1.0 - g) * (p + s) - g * (s - c);
  result.equity_needed_chipev = std::abs(chip_slope) < kBreakEvenEpsilon
                                    ? (chip_gap > 0.0 ? 1.0 : 0.0)
                                    : clamp_unit(chip_gap / chip_slope);

  // Chips over folding: +p when the villain folds, +p + c when called and won, -c when called and
  // lost.
  result.delta_ev_chips = g * ((p + c) * e - (1.0 - e) * c) + (1.0 - g) * p;
  result.icm_premium = result.equity_needed_icm - result.equity_needed_chipev;
  result.delta_ev_margin = decision_margin(result.delta_ev, input.confidence);
  result.hero_equity = e;
  result.confidence = input.confidence;
  // A jam's verdict is only jam or fold, taken from the sign of the ICM gain.
  result.verdict = result.delta_ev > 0.0 ? DecisionVerdict::jam : DecisionVerdict::fold;
  return result;
}

}  // namespace veltraxin::icm
