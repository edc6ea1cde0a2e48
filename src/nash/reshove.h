#pragma once
// The reshove equilibrium one step before push/fold: an opener B has raised
// to `open_to_bb` with a known range, the big blind A reshoves all in or
// folds, and B calls the reshove or folds. Solved by the same fictitious play
// as push/fold (push_fold.h); A plays the jamming role, B the calling one,
// and B only ever calls with classes of its opening range.
//
// Also here: the top fraction of all hands by mean equity, the range the page
// uses for openers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/record.h"
#include "nash/equity_matrix.h"
#include "nash/nash_icm.h"

namespace veltraxin::nash {

struct ReshoveConfig {
  double eff_stack_bb = 0.0;
  double open_to_bb = 0.0;  // the opener's total bet in big blinds
  double ante_bb = 0.0;
  std::vector<double> opener_range;  // 169 class weights, or empty for no range
  std::optional<NashIcmContext> icm;  // B sits at sb_index, A at bb_index

  bool operator==(const ReshoveConfig&) const = default;
};

struct ReshoveClassRow {
  std::string label;
  double resteal_freq = 0.0;
  double calloff_freq = 0.0;

  bool operator==(const ReshoveClassRow&) const = default;
};

struct ReshoveResult {
  std::vector<ReshoveClassRow> strategies;  // 169 rows in class order
  double resteal_fraction = 0.0;            // share of the 1326 combos A reshoves
  double calloff_fraction = 0.0;            // share of the opener's range that calls
  std::uint32_t iterations = 0;
  double residual = 0.0;
  bool converged = false;
  bool sampled = true;

  bool operator==(const ReshoveResult&) const = default;
};

// Outcome values of A (the big blind) and B (the opener).
struct ReshoveOutcomes {
  double a_fold = 0.0;
  double a_steal = 0.0;
  double a_win = 0.0;
  double a_lose = 0.0;
  double b_fold = 0.0;
  double b_win = 0.0;
  double b_lose = 0.0;

  double spread() const;
};

// The command's checks in order: a positive stack, 1 < open_to_bb < stack,
// an opener range of 169 weights or none, then the ICM context's seats.
Status check_reshove_config(const ReshoveConfig& config);

// ICM equities of A and B: A's stack at bb_index, B's at sb_index.
struct ReshoveSeatEquities {
  double a = 0.0;
  double b = 0.0;
};
Result<ReshoveSeatEquities> reshove_icm_outcome(const NashIcmContext& context, double a_stack_bb,
                                                double b_stack_bb);

Result<ReshoveOutcomes> reshove_outcomes(const ReshoveConfig& config);

// A's reshoving value of each class against B's calling strategy, given B's
// fold probability.
void reshove_jam_evs(std::span<const double> calloff, double fold_probability,
                     std::span<const double> weights, const EquityMatrix& matrix,
                     const ReshoveOutcomes& outcomes, std::span<double> jam_evs);

// B's calling value of each class against A's reshoving strategy.
void reshove_call_evs(std::span<const double> resteal, std::span<const double> weights,
                      const EquityMatrix& matrix, const ReshoveOutcomes& outcomes,
                      std::span<double> call_evs);

// As push/fold's, with A for the small blind and B for the big blind; B's gain
// runs over all classes, its range aside.
double reshove_residual(std::span<const double> jam_evs, std::span<const double> call_evs,
                        std::span<const double> resteal, std::span<const double> calloff,
                        std::span<const double> weights, const ReshoveOutcomes& outcomes);

std::vector<ReshoveClassRow> reshove_strategy_rows(std::span<const double> resteal,
                                                   std::span<const double> calloff);

ReshoveResult solve_reshove_equilibrium(const ReshoveConfig& config,
                                        const ReshoveOutcomes& outcomes,
                                        const EquityMatrix& matrix);

// (class index, strength) for every class: its combo-weighted mean equity
// against all 169 classes, itself included at 0.5.
struct ClassStrength {
  std::size_t index = 0;
  double strength = 0.0;
};
std::vector<ClassStrength> collect_class_strength_keys(const EquityMatrix& matrix);

// 1.0 for the strongest classes until their combos reach frac × 1326 (the
// class that crosses the target included), 0.0 for the rest, in class order.
// frac is clamped to [0, 1].
std::vector<double> nash_top_fraction_range(double frac, const EquityMatrix& matrix);

}  // namespace veltraxin::nash

template <>
struct veltraxin::json::RecordForm<veltraxin::nash::ReshoveConfig> {
  using C = nash::ReshoveConfig;
  static constexpr std::string_view name = "ReshoveConfig";
  static constexpr auto fields = std::make_tuple(
      json::required("eff_stack_bb", &C::eff_stack_bb),
      json::required("open_to_bb", &C::open_to_bb), json::defaulted("ante_bb", &C::ante_bb, 0.0),
      json::required("opener_range", &C::opener_range), json::defaulted("icm", &C::icm));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::nash::ReshoveClassRow> {
  using C = nash::ReshoveClassRow;
  static constexpr std::string_view name = "ReshoveClassRow";
  static constexpr auto fields = std::make_tuple(json::required("label", &C::label),
                                                 json::required("resteal_freq", &C::resteal_freq),
                                                 json::required("calloff_freq", &C::calloff_freq));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::nash::ReshoveResult> {
  using C = nash::ReshoveResult;
  static constexpr std::string_view name = "ReshoveResult";
  static constexpr auto fields = std::make_tuple(
      json::required("strategies", &C::strategies),
      json::required("resteal_fraction", &C::resteal_fraction),
      json::required("calloff_fraction", &C::calloff_fraction),
      json::required("iterations", &C::iterations), json::required("residual", &C::residual),
      json::required("converged", &C::converged), json::required("sampled", &C::sampled));
};
