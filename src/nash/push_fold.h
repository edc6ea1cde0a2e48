#pragma once
// Heads-up push/fold equilibrium over the 169 preflop classes: the small
// blind moves all in or folds, the big blind calls or folds.
//
// Fictitious play (Brown 1951): each side's strategy is the running average
// of its best responses to the other's current average, both sides updated
// together from the same values. The thing not to get wrong: it is the
// averages that approach the equilibrium, not the best responses of one step,
// so the stop test (the residual) is taken on the averages.
//
// Outcomes are in big blinds, or with an ICM context the ICM equities of the
// two seats after each of the four ways the hand can end.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/record.h"
#include "nash/equity_matrix.h"
#include "nash/fictitious_play.h"
#include "nash/nash_icm.h"

namespace veltraxin::nash {

struct PushFoldConfig {
  double eff_stack_bb = 0.0;
  double ante_bb = 0.0;
  std::optional<NashIcmContext> icm;

  bool operator==(const PushFoldConfig&) const = default;
};

struct ClassStrategyRow {
  std::string label;
  double jam_freq = 0.0;
  double call_freq = 0.0;

  bool operator==(const ClassStrategyRow&) const = default;
};

struct PushFoldResult {
  std::vector<ClassStrategyRow> strategies;  // 169 rows in class order
  double jam_fraction = 0.0;                 // share of the 1326 combos jammed
  double call_fraction = 0.0;                // share of the 1326 combos calling
  std::uint32_t iterations = 0;              // updates made, 1 to 5000
  double residual = 0.0;
  bool converged = false;
  bool sampled = true;

  bool operator==(const PushFoldResult&) const = default;
};

// The seven outcome values of one solve (what each player ends with).
struct PushFoldOutcomes {
  double sb_fold = 0.0;
  double sb_steal = 0.0;
  double sb_win = 0.0;
  double sb_lose = 0.0;
  double bb_fold = 0.0;
  double bb_win = 0.0;
  double bb_lose = 0.0;

  // Largest minus smallest of the seven, at least 1e-9: the residual's unit.
  double spread() const;
};

// "eff_stack_bb must be positive", then the ICM context's seat checks.
Status check_push_fold_config(const PushFoldConfig& config);

// ICM equities of the small and big blind for stacks given in big blinds.
Result<SeatEquities> push_fold_icm_outcome(const NashIcmContext& context, double sb_stack_bb,
                                           double bb_stack_bb);

// In big blinds without ICM; four ICM evaluations with it (which can fail
// with the ICM engine's text).
Result<PushFoldOutcomes> push_fold_outcomes(const PushFoldConfig& config);

// The big blind's calling value of each class against the jam strategy.
void push_fold_call_evs(std::span<const double> jam, std::span<const double> weights,
                        const EquityMatrix& matrix, const PushFoldOutcomes& outcomes,
                        std::span<double> call_evs);

// The small blind's jamming value of each class against the call strategy.
void push_fold_jam_evs(std::span<const double> call, double call_probability,
                       std::span<const double> weights, const EquityMatrix& matrix,
                       const PushFoldOutcomes& outcomes, std::span<double> jam_evs);

// max(gain_sb, jam probability × gain_bb) / spread.
double push_fold_residual(std::span<const double> jam_evs, std::span<const double> call_evs,
                          std::span<const double> jam, std::span<const double> call,
                          std::span<const double> weights, const PushFoldOutcomes& outcomes);

std::vector<ClassStrategyRow> push_fold_strategy_rows(std::span<const double> jam,
                                                      std::span<const double> call);

// Runs fictitious play to a residual below 1e-4 or 5000 updates.
PushFoldResult solve_push_fold_equilibrium(const PushFoldOutcomes& outcomes,
                                           const EquityMatrix& matrix);

}  // namespace veltraxin::nash

template <>
struct veltraxin::json::RecordForm<veltraxin::nash::PushFoldConfig> {
  using C = nash::PushFoldConfig;
  static constexpr std::string_view name = "PushFoldConfig";
  static constexpr auto fields = std::make_tuple(json::required("eff_stack_bb", &C::eff_stack_bb),
                                                 json::defaulted("ante_bb", &C::ante_bb, 0.0),
                                                 json::defaulted("icm", &C::icm));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::nash::ClassStrategyRow> {
  using C = nash::ClassStrategyRow;
  static constexpr std::string_view name = "ClassStrategyRow";
  static constexpr auto fields = std::make_tuple(json::required("label", &C::label),
                                                 json::required("jam_freq", &C::jam_freq),
                                                 json::required("call_freq", &C::call_freq));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::nash::PushFoldResult> {
  using C = nash::PushFoldResult;
  static constexpr std::string_view name = "PushFoldResult";
  static constexpr auto fields = std::make_tuple(
      json::required("strategies", &C::strategies),
      json::required("jam_fraction", &C::jam_fraction),
      json::required("call_fraction", &C::call_fraction),
      json::required("iterations", &C::iterations), json::required("residual", &C::residual),
      json::required("converged", &C::converged), json::required("sampled", &C::sampled));
};
