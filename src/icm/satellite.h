#pragma once
// Satellite calls: the top `seats_paid` finishers each win the same seat, so a
// stack is worth its chance of finishing inside the seats, not a share of a
// payout list. That chance is sampled: players are placed first to last, each
// place going to a player drawn in proportion to his chips, until the hero is
// placed or the seats are gone.
//
// The one thing not to get wrong: near the bubble the seat is nearly won by
// folding, and a call risks it for chips that buy nothing more. A hero safe by
// folding (95 % or better) always folds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "icm/decision_verdict.h"
#include "icm/icm_confidence.h"
#include "icm/icm_input.h"
#include "json/record.h"

namespace veltraxin::icm {

struct SatelliteInput {
  IcmInput icm_input;  // only the stacks count
  std::size_t seats_paid = 0;
  double seat_value = 0.0;
  std::size_t hero_index = 0;
  std::size_t villain_index = 0;
  std::uint64_t pot_before_action = 0;
  std::uint64_t hero_stack_at_risk = 0;
  double hero_equity_vs_villain_range = 0.0;
  IcmConfidence confidence;

  bool operator==(const SatelliteInput&) const = default;
};

// Probabilities of a seat, and values in the unit of `seat_value`.
struct SatelliteDecisionResult {
  DecisionVerdict verdict = DecisionVerdict::skip;
  std::optional<std::string> skip_reason;
  double qual_prob_fold = 0.0;
  double qual_prob_call_win = 0.0;
  double qual_prob_call_lose = 0.0;
  double ev_fold = 0.0;
  double ev_call = 0.0;
  double delta_ev = 0.0;
  double delta_ev_margin = 0.0;
  bool is_safe = false;
  double safe_threshold = 0.0;
  double hero_equity = 0.0;
  IcmConfidence confidence;

  bool operator==(const SatelliteDecisionResult&) const = default;
};

inline constexpr std::uint32_t kSatelliteIterations = 50'000;
// The big-endian bytes of the ASCII letters "SAT_SATS".
inline constexpr std::uint64_t kSatelliteSeed = 0x5341545F53415453ULL;
inline constexpr double kSafeThreshold = 0.95;

inline constexpr std::string_view kDegenerateSatelliteReason =
    "degenerate satellite inputs (hero=villain, OOB, zero stack, or zero seats)";
inline constexpr std::string_view kSeatValueReason = "seat_value must be positive";

// Degenerate inputs give a `skip` result; the only failures are the refusals
// of a table the simulation cannot draw from (more players than the ICM engine
// prices, chips beyond a 64-bit count, also after the pot moves).
Result<SatelliteDecisionResult> analyze_satellite_decision(const SatelliteInput& input);

// The probability that the hero finishes within the seats. 0 for no seats, a
// hero outside the stacks or without chips, or no iterations; 1 when every
// player with chips gets a seat.
Result<double> simulate_satellite_qualification(std::span<const std::uint64_t> stacks,
                                                std::size_t hero_index, std::size_t seats_paid,
                                                std::uint32_t iterations, std::uint64_t seed);

// The same, remembered in a process-wide cache of kMaxEntries questions.
Result<double> satellite_qualification_cached(std::span<const std::uint64_t> stacks,
                                              std::size_t hero_index, std::size_t seats_paid,
                                              std::uint32_t iterations, std::uint64_t seed);

// Entries in the satellite cache, for tests.
std::size_t satellite_cache_size();

}  // namespace veltraxin::icm

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::SatelliteInput> {
  using M = icm::SatelliteInput;
  static constexpr std::string_view name = "SatelliteInput";
  static constexpr auto fields = std::make_tuple(
      json::required("icm_input", &M::icm_input),
      json::required<json::Usize>("seats_paid", &M::seats_paid),
      json::required("seat_value", &M::seat_value),
      json::required<json::Usize>("hero_index", &M::hero_index),
      json::required<json::Usize>("villain_index", &M::villain_index),
      json::required("pot_before_action", &M::pot_before_action),
      json::required("hero_stack_at_risk", &M::hero_stack_at_risk),
      json::required("hero_equity_vs_villain_range", &M::hero_equity_vs_villain_range),
      json::required("confidence", &M::confidence));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::SatelliteDecisionResult> {
  using M = icm::SatelliteDecisionResult;
  static constexpr std::string_view name = "SatelliteDecisionResult";
  static constexpr auto fields = std::make_tuple(
      json::required("verdict", &M::verdict), json::optional("skip_reason", &M::skip_reason),
      json::required("qual_prob_fold", &M::qual_prob_fold),
      json::required("qual_prob_call_win", &M::qual_prob_call_win),
      json::required("qual_prob_call_lose", &M::qual_prob_call_lose),
      json::required("ev_fold", &M::ev_fold), json::required("ev_call", &M::ev_call),
      json::required("delta_ev", &M::delta_ev),
      json::required("delta_ev_margin", &M::delta_ev_margin),
      json::required("is_safe", &M::is_safe), json::required("safe_threshold", &M::safe_threshold),
      json::required("hero_equity", &M::hero_equity), json::required("confidence", &M::confidence));
};
