/*
 * Solves the spot where a big blind A reshoves over an opener B's raise and B calls or folds. It
 * uses the fictitious-play loop shared with push/fold, and the outcomes are chips or ICM equities.
 * B's fold probability is its calling combos relative to the combos of its opening range. B's call
 * averages move toward calling only in classes with positive range weight. The file also ranks
 * classes by combo-weighted mean equity and cuts the strongest fraction into a 0/1 range.
 */
#include "nash/reshove.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include <fmt/format.h>

#include "nash/class_mix.h"
#include "nash/hand_classes.h"
#include "nash/push_fold.h"

namespace veltraxin::nash {
namespace {

using ClassValues = std::array<double, kClassCount>;

bool has_opener_range(const ReshoveConfig& config) {
  // Only an exact 169-entry list counts as a range. check_reshove_config rejects other non-empty
  // lengths.
  return config.opener_range.size() == kClassCount;
}

// The opener's range in combos: each class's combos times its weight clamped
// to [0, 1]; 0 without a range.
double opener_range_combos(const ReshoveConfig& config, std::span<const double> weights) {
  if (!has_opener_range(config)) return 0.0;
  double combos = 0.0;
  for (std::size_t i = 0; i < kClassCount; ++i) {
    // A class weighing 6 combos at 0.5 adds 3. Weights above 1 count as 1 and negatives as 0.
    combos += weights[i] * std::clamp(config.opener_range[i], 0.0, 1.0);
  }
  return combos;
}

// B calls only with classes of its range, and only where calling beats folding.
void average_in_calloff(const ReshoveConfig& config, std::span<double> calloff,
                        std::span<const double> call_evs, double fold_value, double step) {
  const bool ranged = has_opener_range(config);
  for (std::size_t i = 0; i < kClassCount; ++i) {
    // The unclamped weight only needs to be positive. Without a range no class ever calls, so
    // calloff decays toward 0.
    const bool calls = ranged && config.opener_range[i] > 0.0 && call_evs[i] > fold_value;
    // The average moves by step toward 1 or 0. At 0.4 with step 0.25, a calling class moves to 0.4
    // + 0.6 × 0.25 = 0.55.
    calloff[i] += ((calls ? 1.0 : 0.0) - calloff[i]) * step;
  }
}

}  // namespace

double ReshoveOutcomes::spread() const {
  return outcome_spread({a_fold, a_steal, a_win, a_lose, b_fold, b_win, b_lose});
}

Status check_reshove_config(const ReshoveConfig& config) {
  // The negated test also rejects NaN.
  if (!(config.eff_stack_bb > 0.0)) return make_error("eff_stack_bb must be positive");
  // For example, with a stack of 20 an open of 2.5 passes, while an open of 20 or 1.0 fails.
  if (!(config.open_to_bb > 1.0 && config.open_to_bb < config.eff_stack_bb)) {
    return make_error("open_to_bb must satisfy 1.0 < open_to_bb < eff_stack_bb");
  }
  // A range of any other length would silently read as "no range" and answer
  // "reshove everything"; only the empty list means that.
  if (!config.opener_range.empty() && config.opener_range.size() != kClassCount) {
    return make_error(
        fmt::format("opener_range must have 169 entries (one per hand class), got {}",
                    config.opener_range.size()));
  }
  if (config.icm) VX_CHECK(check_nash_icm_context(*config.icm));
  return {};
}

Result<ReshoveSeatEquities> reshove_icm_outcome(const NashIcmContext& context, double a_stack_bb,
                                                double b_stack_bb) {
  // B is passed in the small-blind slot and A in the big-blind slot, matching the seat layout. The
  // result is mapped back to a and b.
  VX_TRY(const SeatEquities seats, seat_pair_icm_equities(context, b_stack_bb, a_stack_bb));
  return ReshoveSeatEquities{seats.bb, seats.sb};
}

Result<ReshoveOutcomes> reshove_outcomes(const ReshoveConfig& config) {
  const double s = config.eff_stack_bb;
  const double o = config.open_to_bb;
  // h is each seat's ante share.
  const double h = config.ante_bb * 0.5;
  if (!config.icm) {
    // A folding loses its big blind plus h, and a steal wins B's open plus h. With stack 20, open
    // 2.5 and no ante, the values are 19, 22.5, 40, 0, 17.5, 40, 0.
    return ReshoveOutcomes{s - 1.0 - h, s + o + h, 2.0 * s, 0.0, s - o - h, 2.0 * s, 0.0};
  }
  const NashIcmContext& icm = *config.icm;
  VX_TRY(const ReshoveSeatEquities fold, reshove_icm_outcome(icm, s - 1.0 - h, 1.0 + s + h));
  VX_TRY(const ReshoveSeatEquities steal, reshove_icm_outcome(icm, s + o + h, s - o - h));
  VX_TRY(const ReshoveSeatEquities a_wins, reshove_icm_outcome(icm, 2.0 * s, 0.0));
  VX_TRY(const ReshoveSeatEquities b_wins, reshove_icm_outcome(icm, 0.0, 2.0 * s));
  // B's fold value comes from A's steal, and its win and loss come from the two showdowns read
  // from B's side.
  return ReshoveOutcomes{fold.a, steal.a, a_wins.a, b_wins.a, steal.b, b_wins.b, a_wins.b};
}

void reshove_jam_evs(std::span<const double> calloff, double fold_probability,
                     std::span<const double> weights, const EquityMatrix& matrix,
                     const ReshoveOutcomes& outcomes, std::span<double> jam_evs) {
  showdown_values(matrix, weights, calloff, outcomes.a_win, outcomes.a_lose, jam_evs);
  for (std::size_t i = 0; i < kClassCount; ++i) {
    // With fold probability 0.6, a showdown value of 18 and a steal of 22.5: 0.4 × 18 + 0.6 × 22.5
    // = 20.7.
    jam_evs[i] = (1.0 - fold_probability) * jam_evs[i] + fold_probability * outcomes.a_steal;
  }
}

void reshove_call_evs(std::span<const double> resteal, std::span<const double> weights,
                      const EquityMatrix& matrix, const ReshoveOutcomes& outcomes,
                      std::span<double> call_evs) {
  // B's showdown values are weighted by A's resteal frequencies.
  showdown_values(matrix, weights, resteal, outcomes.b_win, outcomes.b_lose, call_evs);
}

double reshove_residual(std::span<const double> jam_evs, std::span<const double> call_evs,
                        std::span<const double> resteal, std::span<const double> calloff,
                        std::span<const double> weights, const ReshoveOutcomes& outcomes) {
  // A's resteal values are paired with A's fold value, and B's calling values with B's.
  return jam_call_residual(weights, jam_evs, resteal, outcomes.a_fold, call_evs, calloff,
                           outcomes.b_fold, outcomes.spread());
}

std::vector<ReshoveClassRow> reshove_strategy_rows(std::span<const double> resteal,
                                                   std::span<const double> calloff) {
  return class_strategy_rows<ReshoveClassRow>(resteal, calloff);
}

ReshoveResult solve_reshove_equilibrium(const ReshoveConfig& config,
                                        const ReshoveOutcomes& outcomes,
                                        const EquityMatrix& matrix) {
  const auto& weights = class_combo_weights();
  // Computed once, since the range does not change during the solve.
  const double range_combos = opener_range_combos(config, weights);
  ClassValues resteal{}, calloff{}, jam_evs{}, call_evs{};
  const FictitiousPlayRun run = run_fictitious_play(
      [&] {
        // With no range, B always folds. Every jam value is then a_steal, which exceeds a_fold, so
        // A reshoves everything.
        double fold_probability = 1.0;
        if (range_combos > 0.0) {
          const double calling_combos = weighted_combos(weights, calloff);
          // For example, 50 calling combos in a 200-combo range gives 0.75. The clamp matters
          // because calloff counts full class combos while the range counts clamped weights. A
          // class of 6 combos at weight 0.5 adds 3 to the range but up to 6 to the calling combos.
          fold_probability = std::clamp(1.0 - calling_combos / range_combos, 0.0, 1.0);
        }
        reshove_jam_evs(calloff, fold_probability, weights, matrix, outcomes, jam_evs);
        reshove_call_evs(resteal, weights, matrix, outcomes, call_evs);
      },
      [&] { return reshove_residual(jam_evs, call_evs, resteal, calloff, weights, outcomes); },
      [&](double step) {
        // Each update reads only its own value array, so the order of the two lines does not
        // matter.
        average_in_best_response(resteal, jam_evs, outcomes.a_fold, step);
        average_in_calloff(config, calloff, call_evs, outcomes.b_fold, step);
      });
  // This is measured against the range's combos, not all 1326, and is 0 without a range.
  const double calloff_fraction =
      range_combos > 0.0 ? weighted_combos(weights, calloff) / range_combos
                         : 0.0;
  return ReshoveResult{reshove_strategy_rows(resteal, calloff),
                       weighted_combo_share(weights, resteal),
                       calloff_fraction,
                       run.updates,
                       run.residual,
                       run.converged,
                       /*sampled=*/true};
}

std::vector<ClassStrength> collect_class_strength_keys(const EquityMatrix& matrix) {
  const auto& weights = class_combo_weights();
  std::vector<ClassStrength> keys;
  keys.reserve(kClassCount);
  for (std::size_t i = 0; i < kClassCount; ++i) {
    double weighted = 0.0;
    // Each opposing class counts its combo weight. Dividing by kTotalCombos below turns the sum
    // into a mean.
    for (std::size_t j = 0; j < kClassCount; ++j) weighted += weights[j] * matrix.at(i, j);
    keys.push_back({i, weighted / kTotalCombos});
  }
  return keys;
}

std::vector<double> nash_top_fraction_range(double frac, const EquityMatrix& matrix) {
  std::vector<ClassStrength> order = collect_class_strength_keys(matrix);
  // The stable sort keeps class order among equal strengths, so ties go to the lower index every
  // time.
  std::stable_sort(order.begin(), order.end(), [](const ClassStrength& a, const ClassStrength& b) {
    return a.strength > b.strength;
  });
  // A NaN or non-positive frac gives 0, and anything above 1 gives 1.
  const double share = frac > 0.0 ? std::min(frac, 1.0) : 0.0;
  const double target = share * kTotalCombos;
  const auto& weights = class_combo_weights();
  std::vector<double> range(kClassCount, 0.0);
  double combos = 0.0;
  for (const ClassStrength& entry : order) {
    // The test comes before adding, so the class that crosses the target is kept. A target of
    // 132.6 reached at 130 combos still adds the next class of 6, ending at 136. A target of 0
    // breaks at once and leaves all zeros.
    if (combos >= target) break;
    range[entry.index] = 1.0;
    combos += weights[entry.index];
  }
  return range;
}

}  // namespace veltraxin::nash
