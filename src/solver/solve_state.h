#pragma once
// The progress and result record of one solve, and the quality grade of a
// finished one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/solve_quality.h"
#include "domain/string_enum_kind.h"
#include "json/record.h"
#include "solver/solve_config.h"
#include "solver/solve_results.h"

namespace veltraxin::solver {

// The quality profile a solve was started with (strict names).
using SolveProfile = domain::SolveProfile;

// What the runout check found at the shallowest chance node.
enum class LibraryRunoutMode : std::uint8_t {
  NotApplicable = 0,
  FullEnumeration = 1,
  ApproximateSampled = 2,
};

// How the runout cards were dealt, from the configuration.
enum class RunoutSamplingMode : std::uint8_t {
  NotApplicable = 0,
  FullEnumeration = 1,
  SeededSampling = 2,
  UnsafeTruncation = 3,
};

enum class ExtendedQuality : std::uint8_t {
  Unverified = 0,
  Rough = 1,
  Training = 2,
  Study = 3,
  HighPrecision = 4,
  Experimental = 5,
};

std::string_view extended_quality_name(ExtendedQuality quality);

inline constexpr std::string_view kProxyLabel = "Conv. proxy (avg regret)";
inline constexpr std::string_view kExploitabilityLabel = "Exploitability (mBB/hand)";
inline constexpr std::string_view kIcmExploitabilityLabel =
    "Exploitability (milli-$ ICM, Experimental)";

struct SolveState {
  std::string solve_id;
  std::uint64_t iteration = 0;
  std::uint64_t max_iterations = 0;
  std::optional<std::string> regret_data;
  std::optional<std::string> strategy_data;
  std::optional<double> exploitability;
  bool is_true_exploitability = false;
  std::string exploitability_label{kProxyLabel};
  std::uint64_t elapsed_ms = 0;
  bool paused = false;
  bool cancelled = false;
  bool converged = false;
  std::optional<std::string> error;
  std::optional<SolveProfile> profile;
  LibraryRunoutMode runout_mode = LibraryRunoutMode::NotApplicable;
  std::uint32_t runouts_total = 0;
  std::uint32_t runouts_used = 0;
  std::optional<std::string> warning;
  CfrVariant algorithm = CfrVariant::LinearCFR;
  std::uint32_t tree_size = 0;
  double dcfr_alpha = 0.0;
  double dcfr_gamma = 0.0;
  bool solve_turn = false;
  bool solve_river = false;
  RunoutSamplingMode runout_sampling_mode = RunoutSamplingMode::NotApplicable;
  std::optional<std::uint64_t> runout_seed;
  bool pruning_was_active = false;
  std::uint32_t pruned_actions_count = 0;
  std::uint32_t reactivated_actions_count = 0;
  ExtendedQuality extended_quality = ExtendedQuality::Unverified;
  std::optional<EquityRealization> equity_realization;
  bool icm_experimental = false;

  bool operator==(const SolveState&) const = default;
};

// The grade of a finished run, first match wins:
//   Unverified without a completed iteration or with an error; Experimental for
//   the Experimental algorithm; High Precision when converged without pruning
//   and without sampled runouts; Rough without a true exploitability figure or
//   above 500; Training above 50; Study above 2, with sampled runouts or with
//   pruning; otherwise High Precision.
ExtendedQuality grade_solve_state(const SolveState& state);

// An independent deep copy (the record holds no shared parts).
SolveState clone_solve_state(const SolveState& state);

// How the runouts of a configuration are dealt.
RunoutSamplingMode runout_sampling_mode_for(const SolveConfig& config);

// Compact JSON text with all 32 keys; never fails.
std::string write_solve_state_json(const SolveState& state);
// A whole stored document, object or array form.
Result<SolveState> parse_solve_state_json(std::string_view text);

}  // namespace veltraxin::solver

namespace veltraxin::json {

// Lenient, from a JSON string only: unknown names read as the fallback.
template <>
struct EnumForm<solver::LibraryRunoutMode> {
  static constexpr std::array<std::string_view, 3> names{"NotApplicable", "FullEnumeration",
                                                         "ApproximateSampled"};
  static constexpr auto fallback = solver::LibraryRunoutMode::NotApplicable;
};
template <>
struct Kind<solver::LibraryRunoutMode> : domain::StringEnumKind<solver::LibraryRunoutMode> {};

template <>
struct EnumForm<solver::RunoutSamplingMode> {
  static constexpr std::array<std::string_view, 4> names{"NotApplicable", "FullEnumeration",
                                                         "SeededSampling", "UnsafeTruncation"};
  static constexpr auto fallback = solver::RunoutSamplingMode::NotApplicable;
};
template <>
struct Kind<solver::RunoutSamplingMode> : domain::StringEnumKind<solver::RunoutSamplingMode> {};

// "High Precision" is also read without its space, and written with it.
template <>
struct EnumForm<solver::ExtendedQuality> {
  using Q = solver::ExtendedQuality;
  static constexpr std::array<std::string_view, 7> names{
      "Unverified",     "Rough",        "Training",     "Study",
      "High Precision", "Experimental", "HighPrecision"};
  static constexpr std::array<Q, 7> values{Q::Unverified,   Q::Rough,         Q::Training,
                                           Q::Study,        Q::HighPrecision, Q::Experimental,
                                           Q::HighPrecision};
  static constexpr auto fallback = Q::Unverified;
};
template <>
struct Kind<solver::ExtendedQuality> : domain::StringEnumKind<solver::ExtendedQuality> {};

template <>
struct RecordForm<solver::SolveState> {
  using S = solver::SolveState;
  static constexpr std::string_view name = "SolveState";
  static constexpr auto fields = std::make_tuple(
      required("solve_id", &S::solve_id), required("iteration", &S::iteration),
      required("max_iterations", &S::max_iterations), optional("regret_data", &S::regret_data),
      optional("strategy_data", &S::strategy_data), optional("exploitability", &S::exploitability),
      required("is_true_exploitability", &S::is_true_exploitability),
      required("exploitability_label", &S::exploitability_label),
      required("elapsed_ms", &S::elapsed_ms), required("paused", &S::paused),
      required("cancelled", &S::cancelled), required("converged", &S::converged),
      optional("error", &S::error), optional("profile", &S::profile),
      defaulted("runout_mode", &S::runout_mode), defaulted("runouts_total", &S::runouts_total),
      defaulted("runouts_used", &S::runouts_used), defaulted("warning", &S::warning),
      defaulted("algorithm", &S::algorithm, solver::CfrVariant::LinearCFR),
      defaulted("tree_size", &S::tree_size), defaulted("dcfr_alpha", &S::dcfr_alpha),
      defaulted("dcfr_gamma", &S::dcfr_gamma), defaulted("solve_turn", &S::solve_turn),
      defaulted("solve_river", &S::solve_river),
      defaulted("runout_sampling_mode", &S::runout_sampling_mode),
      defaulted("runout_seed", &S::runout_seed),
      defaulted("pruning_was_active", &S::pruning_was_active),
      defaulted("pruned_actions_count", &S::pruned_actions_count),
      defaulted("reactivated_actions_count", &S::reactivated_actions_count),
      defaulted("extended_quality", &S::extended_quality),
      defaulted("equity_realization", &S::equity_realization),
      defaulted("icm_experimental", &S::icm_experimental));
};

}  // namespace veltraxin::json
