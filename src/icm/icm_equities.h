#pragma once
// The one ICM entry point of the system: exact Malmuth-Harville equities for
// tables up to kMaxExactPlayers players, a seeded Monte-Carlo estimate with
// kMonteCarloSamples samples and the default seed above that. Every ICM figure
// (the compute_icm_equities command, the push/fold solvers, the tournament
// decision tools, the postflop engine's ICM utilities) goes through here, so
// equal inputs give equal figures everywhere.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/result.h"
#include "icm/all_in_stacks.h"
#include "icm/icm_input.h"
#include "json/record.h"

namespace veltraxin::icm {

enum class IcmMethod : std::uint8_t {
  malmuth_harville = 0,  // exact recursion
  monte_carlo = 1,       // sampled finishing orders
};

// The method the system uses for a table of that many players.
IcmMethod icm_method_for(std::size_t players);

// Result of the compute_icm_equities command.
struct IcmEquitiesResult {
  std::vector<double> dollar_equities;  // one per stack, in the unit of the payouts
  IcmMethod method = IcmMethod::malmuth_harville;
  std::optional<std::uint32_t> mc_iterations;  // the sample count when sampled

  bool operator==(const IcmEquitiesResult&) const = default;
};

// Equities of every player, entry i belonging to stack i.
Result<std::vector<double>> icm_equities(std::span<const std::uint64_t> stacks,
                                         std::span<const double> payouts);

// The same into `equities` (one entry per stack). Allocates nothing up to
// kMaxExactPlayers players, so the solver's ICM utilities can call it per swing.
Status icm_equities_into(std::span<const std::uint64_t> stacks, std::span<const double> payouts,
                         std::span<double> equities);

// The body of the compute_icm_equities command. Fails only on input that
// check_icm_input refuses.
Result<IcmEquitiesResult> compute_icm_equities(const IcmInput& input);

// One player's equity, the entry at `player` of icm_equities. The knockout tool
// uses the first, the call and jam evaluators the second; they are the same.
Result<double> hero_icm_equity(std::span<const std::uint64_t> stacks,
                               std::span<const double> payouts, std::size_t player);
Result<double> decision_icm_equity(std::span<const std::uint64_t> stacks,
                                   std::span<const double> payouts, std::size_t player);

// The hero's equity after each way an all-in can end.
struct AllInEquities {
  double win = 0.0;
  double lose = 0.0;
  double fold = 0.0;
};
Result<AllInEquities> all_in_equities(const AllInStacks& outcomes, std::span<const double> payouts,
                                      std::size_t hero);

}  // namespace veltraxin::icm

template <>
struct veltraxin::json::EnumForm<veltraxin::icm::IcmMethod> {
  static constexpr std::array<std::string_view, 2> names{"malmuth_harville", "monte_carlo"};
};

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::IcmEquitiesResult> {
  using M = icm::IcmEquitiesResult;
  static constexpr std::string_view name = "IcmEquitiesResult";
  static constexpr auto fields = std::make_tuple(
      json::required("dollar_equities", &M::dollar_equities), json::required("method", &M::method),
      json::optional("mc_iterations", &M::mc_iterations));
};
