#pragma once
// Progressive-knockout calls. Every player carries a bounty; busting a player
// pays the eliminator `immediate_share` of the busted bounty at once and adds
// the rest to the eliminator's own bounty. A call is worth its ICM equity, the
// immediate bounty when it busts the villain, and the bounties the hero will
// collect later; folding keeps its ICM equity and its later bounties too.
//
// Later bounties are simulated: players bust in turn, each drawn in proportion
// to his chips, and each bust is credited to an eliminator drawn the same way
// among the players left, until the hero busts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "icm/decision_verdict.h"
#include "icm/icm_confidence.h"
#include "icm/icm_input.h"
#include "json/record.h"

namespace veltraxin::icm {

struct BountyInfo {
  std::vector<double> bounties;  // one per player in the order of the stacks, or none
  double immediate_share = 0.0;  // paid at once; the rest grows the eliminator's bounty

  bool operator==(const BountyInfo&) const = default;
};

struct PkoDecisionInput {
  IcmInput icm_input;
  BountyInfo bounty_info;
  std::size_t hero_index = 0;
  std::size_t villain_index = 0;
  std::uint64_t pot_before_action = 0;
  std::uint64_t hero_stack_at_risk = 0;
  double hero_equity_vs_villain_range = 0.0;
  IcmConfidence confidence;

  bool operator==(const PkoDecisionInput&) const = default;
};

// Figures in the unit of the payouts (bounties share it).
struct PkoDecisionResult {
  DecisionVerdict verdict = DecisionVerdict::skip;
  std::optional<std::string> skip_reason;
  double ev_fold_icm = 0.0;
  double ev_fold_future_bounty = 0.0;
  double ev_call_icm_only = 0.0;
  double bounty_value_immediate = 0.0;
  double bounty_value_future_head = 0.0;
  double bounty_value_total = 0.0;
  double ev_call_total = 0.0;
  double delta_ev = 0.0;
  double delta_ev_margin = 0.0;
  double equity_needed_chipev = 0.0;
  double equity_needed_icm = 0.0;
  double equity_needed_pko = 0.0;
  double bounty_premium = 0.0;
  double hero_equity = 0.0;
  IcmConfidence confidence;

  bool operator==(const PkoDecisionResult&) const = default;
};

inline constexpr std::uint32_t kFutureBountyIterations = 1'000;
// The big-endian bytes of the ASCII letters "PKO_PKOS".
inline constexpr std::uint64_t kFutureBountySeed = 0x504B4F5F504B4F53ULL;

inline constexpr std::string_view kDegeneratePkoReason =
    "degenerate decision inputs (hero=villain, OOB, or zero stack)";
inline constexpr std::string_view kBountyLengthReason =
    "bounty_info.bounties length does not match icm_input.stacks length";

// Degenerate inputs give a `skip` result; the only failures are the ICM
// engine's refusals of the table (too many players, a non-finite payout, chips
// beyond a 64-bit count, also after the pot moves).
Result<PkoDecisionResult> analyze_pko_decision(const PkoDecisionInput& input);
Result<PkoDecisionResult> evaluate_pko_decision(const PkoDecisionInput& input);

// The hero's expected bounty cash from later eliminations. 0 when the bounties
// are not one per stack, the hero is outside the stacks, or no iterations run.
// The share is clamped to 0..1 here.
Result<double> simulate_future_bounty_value(std::span<const std::uint64_t> stacks,
                                            std::span<const double> bounties,
                                            std::size_t hero_index, double immediate_share,
                                            std::uint32_t iterations, std::uint64_t seed);

// The same, remembered in a process-wide cache of kMaxEntries questions.
Result<double> future_bounty_value_cached(std::span<const std::uint64_t> stacks,
                                          std::span<const double> bounties,
                                          std::size_t hero_index, double immediate_share,
                                          std::uint32_t iterations, std::uint64_t seed);

// Entries in the future-bounty cache, for tests.
std::size_t future_bounty_cache_size();

}  // namespace veltraxin::icm

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::BountyInfo> {
  using M = icm::BountyInfo;
  static constexpr std::string_view name = "BountyInfo";
  static constexpr auto fields =
      std::make_tuple(json::required("bounties", &M::bounties),
                      json::required("immediate_share", &M::immediate_share));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::PkoDecisionInput> {
  using M = icm::PkoDecisionInput;
  static constexpr std::string_view name = "PkoDecisionInput";
  static constexpr auto fields = std::make_tuple(
      json::required("icm_input", &M::icm_input), json::required("bounty_info", &M::bounty_info),
      json::required<json::Usize>("hero_index", &M::hero_index),
      json::required<json::Usize>("villain_index", &M::villain_index),
      json::required("pot_before_action", &M::pot_before_action),
      json::required("hero_stack_at_risk", &M::hero_stack_at_risk),
      json::required("hero_equity_vs_villain_range", &M::hero_equity_vs_villain_range),
      json::required("confidence", &M::confidence));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::PkoDecisionResult> {
  using M = icm::PkoDecisionResult;
  static constexpr std::string_view name = "PkoDecisionResult";
  static constexpr auto fields = std::make_tuple(
      json::required("verdict", &M::verdict), json::optional("skip_reason", &M::skip_reason),
      json::required("ev_fold_icm", &M::ev_fold_icm),
      json::required("ev_fold_future_bounty", &M::ev_fold_future_bounty),
      json::required("ev_call_icm_only", &M::ev_call_icm_only),
      json::required("bounty_value_immediate", &M::bounty_value_immediate),
      json::required("bounty_value_future_head", &M::bounty_value_future_head),
      json::required("bounty_value_total", &M::bounty_value_total),
      json::required("ev_call_total", &M::ev_call_total), json::required("delta_ev", &M::delta_ev),
      json::required("delta_ev_margin", &M::delta_ev_margin),
      json::required("equity_needed_chipev", &M::equity_needed_chipev),
      json::required("equity_needed_icm", &M::equity_needed_icm),
      json::required("equity_needed_pko", &M::equity_needed_pko),
      json::required("bounty_premium", &M::bounty_premium),
      json::required("hero_equity", &M::hero_equity), json::required("confidence", &M::confidence));
};
