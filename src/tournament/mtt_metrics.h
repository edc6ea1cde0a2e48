#pragma once
// The stack-pressure figures a tournament player reasons with: the cost of an
// orbit, Harrington's M and its effective form scaled to the players at the
// table, the Q ratio (own stack against the field's average), stack-to-pot
// ratios and stacks in big blinds.
//
// Every chip sum is taken in 128 bits: blinds, antes and stacks arrive as
// unsigned 64-bit counts, and their sums must not wrap into a small pot or an
// average that looks plausible.

#include <cstdint>
#include <optional>

#include "core/result.h"
#include "json/record.h"
#include "tournament/mtt_metrics_input.h"
#include "tournament/state_confidence.h"

namespace veltraxin::tournament {

struct MttMetrics {
  std::uint64_t orbit_cost = 0;  // small blind + big blind + all antes of one hand
  double m_ratio = 0.0;
  double effective_m = 0.0;  // M x players at the table / 10
  std::optional<double> q_ratio;
  StateConfidence q_confidence = StateConfidence::Unknown;
  std::optional<std::uint64_t> avg_stack_used;  // the average behind q_ratio, truncated
  std::uint64_t starting_pot = 0;               // the same figure as orbit_cost
  double spr = 0.0;
  double spr_no_ante = 0.0;
  double hero_stack_bb = 0.0;
  double effective_stack_bb = 0.0;

  bool operator==(const MttMetrics&) const = default;
};

// Fails with "big_blind must be greater than zero", or "blinds and antes exceed
// a 64-bit chip count" when the pot has no 64-bit chip count.
Result<MttMetrics> compute_mtt_metrics(const MttMetricsInput& input);

}  // namespace veltraxin::tournament

template <>
struct veltraxin::json::RecordForm<veltraxin::tournament::MttMetrics> {
  using M = tournament::MttMetrics;
  static constexpr std::string_view name = "MttMetrics";
  static constexpr auto fields = std::make_tuple(
      json::required("orbit_cost", &M::orbit_cost), json::required("m_ratio", &M::m_ratio),
      json::required("effective_m", &M::effective_m), json::optional("q_ratio", &M::q_ratio),
      json::required("q_confidence", &M::q_confidence),
      json::optional("avg_stack_used", &M::avg_stack_used),
      json::required("starting_pot", &M::starting_pot), json::required("spr", &M::spr),
      json::required("spr_no_ante", &M::spr_no_ante),
      json::required("hero_stack_bb", &M::hero_stack_bb),
      json::required("effective_stack_bb", &M::effective_stack_bb));
};
