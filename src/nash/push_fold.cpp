/*
 * Computes the seven end values of a heads-up push/fold hand and solves for each preflop class's
 * jam and call frequency by fictitious play. The values are either chip stacks in big blinds or,
 * with an ICM context, the two seats' ICM equities. push_fold_outcomes supplies the values that
 * solve_push_fold_equilibrium consumes. In each round the solver recomputes the big blind's
 * calling values against the current jam averages and the small blind's jamming values against the
 * call averages. It then takes the residual and moves both averages toward their best responses by
 * the same step. The three lambdas share the jam and call arrays and their value arrays through
 * captures.
 */
#include "nash/push_fold.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "nash/class_mix.h"
#include "nash/hand_classes.h"

namespace veltraxin::nash {
namespace {

using ClassValues = std::array<double, kClassCount>;

}  // namespace

// The residual is divided by this, so one stop threshold works for chips and ICM alike. With no
// ICM, stack 10 and no ante, the values 9.5, 11, 20, 0, 9, 20, 0 give a spread of 20.
double PushFoldOutcomes::spread() const {
  return outcome_spread({sb_fold, sb_steal, sb_win, sb_lose, bb_fold, bb_win, bb_lose});
}

Status check_push_fold_config(const PushFoldConfig& config) {
  // The negated test also rejects NaN, which fails every comparison.
  if (!(config.eff_stack_bb > 0.0)) return make_error("eff_stack_bb must be positive");
  if (config.icm) VX_CHECK(check_nash_icm_context(*config.icm));
  return {};
}

Result<SeatEquities> push_fold_icm_outcome(const NashIcmContext& context, double sb_stack_bb,
                                           double bb_stack_bb) {
  return seat_pair_icm_equities(context, sb_stack_bb, bb_stack_bb);
}

Result<PushFoldOutcomes> push_fold_outcomes(const PushFoldConfig& config) {
  const double s = config.eff_stack_bb;
  // h is each seat's half of the ante. It is lost on a fold and won on a steal, while an all-in
  // ends at 2s or 0 either way.
  const double h = config.ante_bb * 0.5;
  if (!config.icm) {
    // Fields follow the struct order. With stack 10 and ante 1 (h = 0.5), the values are 9.0,
    // 11.5, 20, 0, 8.5, 20, 0. bb_fold is the big blind folding to the jam: it loses its blind and
    // h.
    return PushFoldOutcomes{s - 0.5 - h, s + 1.0 + h, 2.0 * s, 0.0, s - 1.0 - h, 2.0 * s, 0.0};
  }
  const NashIcmContext& icm = *config.icm;
  // Small blind folds: it gives up 0.5 + h to the big blind.
  VX_TRY(const SeatEquities fold, push_fold_icm_outcome(icm, s - 0.5 - h, s + 0.5 + h));
  // Big blind folds to the jam: the small blind gains 1 + h.
  VX_TRY(const SeatEquities steal, push_fold_icm_outcome(icm, s + 1.0 + h, s - 1.0 - h));
  VX_TRY(const SeatEquities sb_wins, push_fold_icm_outcome(icm, 2.0 * s, 0.0));
  VX_TRY(const SeatEquities bb_wins, push_fold_icm_outcome(icm, 0.0, 2.0 * s));
  // The big blind's fold value comes from the steal evaluation, and its win and loss come from the
  // two showdowns read from the other side.
  return PushFoldOutcomes{fold.sb,    steal.sb,   sb_wins.sb, bb_wins.sb,
                          steal.bb,   bb_wins.bb, sb_wins.bb};
}

void push_fold_call_evs(std::span<const double> jam, std::span<const double> weights,
                        const EquityMatrix& matrix, const PushFoldOutcomes& outcomes,
                        std::span<double> call_evs) {
  showdown_values(matrix, weights, jam, outcomes.bb_win, outcomes.bb_lose, call_evs);
}

void push_fold_jam_evs(std::span<const double> call, double call_probability,
                       std::span<const double> weights, const EquityMatrix& matrix,
                       const PushFoldOutcomes& outcomes, std::span<double> jam_evs) {
  // Showdown value, reached only when the big blind calls.
  showdown_values(matrix, weights, call, outcomes.sb_win, outcomes.sb_lose, jam_evs);
  for (std::size_t i = 0; i < kClassCount; ++i) {
    // Each class's value is blended with one call probability. With 0.3, a showdown value of 12
    // and a steal of 11, it becomes 3.6 + 7.7 = 11.3.
    jam_evs[i] = call_probability * jam_evs[i] + (1.0 - call_probability) * outcomes.sb_steal;
  }
}

double push_fold_residual(std::span<const double> jam_evs, std::span<const double> call_evs,
                          std::span<const double> jam, std::span<const double> call,
                          std::span<const double> weights, const PushFoldOutcomes& outcomes) {
  // Gains are measured against each side's fold value.
  return jam_call_residual(weights, jam_evs, jam, outcomes.sb_fold, call_evs, call,
                           outcomes.bb_fold, outcomes.spread());
}

std::vector<ClassStrategyRow> push_fold_strategy_rows(std::span<const double> jam,
                                                      std::span<const double> call) {
  return class_strategy_rows<ClassStrategyRow>(jam, call);
}

PushFoldResult solve_push_fold_equilibrium(const PushFoldOutcomes& outcomes,
                                           const EquityMatrix& matrix) {
  const auto& weights = class_combo_weights();
  // All four arrays start at zero frequencies and values.
  ClassValues jam{}, call{}, jam_evs{}, call_evs{};
  const FictitiousPlayRun run = run_fictitious_play(
      [&] {
        push_fold_call_evs(jam, weights, matrix, outcomes, call_evs);
        // The call probability is the combo-weighted share of calling.
        push_fold_jam_evs(call, weighted_combo_share(weights, call), weights, matrix, outcomes,
                          jam_evs);
      },
      [&] { return push_fold_residual(jam_evs, call_evs, jam, call, weights, outcomes); },
      [&](double step) {
        // Each update reads only its own value array, so updating call before jam does not change
        // what jam moves toward.
        average_in_best_response(call, call_evs, outcomes.bb_fold, step);
        average_in_best_response(jam, jam_evs, outcomes.sb_fold, step);
      });
  return PushFoldResult{push_fold_strategy_rows(jam, call),
                        weighted_combo_share(weights, jam),
                        weighted_combo_share(weights, call),
                        run.updates,
                        run.residual,
                        run.converged,
                        /*sampled=*/true};
}

}  // namespace veltraxin::nash
