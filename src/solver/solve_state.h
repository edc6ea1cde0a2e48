#pragma once
// The progress and result record of one solve, and the quality grade of a
// finished one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "solver/solve_config.h"
#include "solver/solve_results.h"

namespace veltraxin::solver {

// Strict names: "Exploratory", "Study", "Deep", "Experimental".
enum class SolveProfile : std::uint8_t { Exploratory = 0, Study = 1, Deep = 2, Experimental = 3 };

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

std::string_view solve_profile_name(SolveProfile profile);
std::optional<SolveProfile> solve_profile_from_name(std::string_view name);
std::string_view library_runout_mode_name(LibraryRunoutMode mode);
LibraryRunoutMode library_runout_mode_from_name(std::string_view name);
std::string_view runout_sampling_mode_name(RunoutSamplingMode mode);
RunoutSamplingMode runout_sampling_mode_from_name(std::string_view name);
std::string_view extended_quality_name(ExtendedQuality quality);
ExtendedQuality extended_quality_from_name(std::string_view name);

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

}  // namespace veltraxin::solver
