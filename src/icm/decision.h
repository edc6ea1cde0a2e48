#pragma once
// Call and jam decisions under ICM: the hero faces an all-in (or considers
// one of his own) against one villain, and the tool compares the ICM equity
// of the action with that of folding.
//
// The one thing not to get wrong: chips are not prize money. A call that wins
// chips on average can still lose equity, because the prize a stack is worth
// grows slower than the stack; the break-even equity in ICM terms is the one
// that decides, the chip break-even is shown beside it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "icm/decision_verdict.h"
#include "icm/icm_confidence.h"
#include "icm/icm_input.h"
#include "json/record.h"

namespace veltraxin::icm {

enum class HeroAction : std::uint8_t { call = 0, jam = 1, fold = 2 };

struct DecisionInput {
  IcmInput icm_input;
  std::size_t hero_index = 0;
  std::size_t villain_index = 0;
  HeroAction hero_action = HeroAction::call;
  std::uint64_t pot_before_action = 0;   // chips in the middle before the hero acts
  std::uint64_t hero_stack_at_risk = 0;  // chips the hero puts in with his call or jam
  double hero_equity_vs_villain_range = 0.0;
  std::optional<double> villain_call_frequency;  // how often a jam gets called
  IcmConfidence confidence;

  bool operator==(const DecisionInput&) const = default;
};

// Figures in the unit of the payouts unless stated.
struct DecisionResult {
  DecisionVerdict verdict = DecisionVerdict::skip;
  std::optional<std::string> skip_reason;
  double ev_action_icm = 0.0;
  double ev_fold_icm = 0.0;
  double delta_ev = 0.0;
  double delta_ev_margin = 0.0;
  double delta_ev_chips = 0.0;  // in chips
  double equity_needed_chipev = 0.0;
  double equity_needed_icm = 0.0;
  double icm_premium = 0.0;
  double hero_equity = 0.0;
  IcmConfidence confidence;

  bool operator==(const DecisionResult&) const = default;
};

inline constexpr std::string_view kDegenerateDecisionReason =
    "degenerate decision inputs (hero=villain, OOB, or zero stack)";
inline constexpr std::string_view kDegenerateJamReason =
    "degenerate jam inputs (hero=villain, OOB, or zero stack)";

// Degenerate inputs give a `skip` result; the only failures are the ICM
// engine's refusals of the table (too many players, a non-finite payout, chips
// beyond a 64-bit count, also after the pot moves).
Result<DecisionResult> analyze_tournament_decision(const DecisionInput& input);

// The hero calls an all-in or folds (a jam without a call frequency is priced
// the same way).
Result<DecisionResult> evaluate_call_decision(const DecisionInput& input);

// The hero jams and the villain calls with `villain_call_frequency`.
Result<DecisionResult> evaluate_jam_decision(const DecisionInput& input);

}  // namespace veltraxin::icm

template <>
struct veltraxin::json::EnumForm<veltraxin::icm::HeroAction> {
  static constexpr std::array<std::string_view, 3> names{"call", "jam", "fold"};
};

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::DecisionInput> {
  using M = icm::DecisionInput;
  static constexpr std::string_view name = "DecisionInput";
  static constexpr auto fields = std::make_tuple(
      json::required("icm_input", &M::icm_input),
      json::required<json::Usize>("hero_index", &M::hero_index),
      json::required<json::Usize>("villain_index", &M::villain_index),
      json::required("hero_action", &M::hero_action),
      json::required("pot_before_action", &M::pot_before_action),
      json::required("hero_stack_at_risk", &M::hero_stack_at_risk),
      json::required("hero_equity_vs_villain_range", &M::hero_equity_vs_villain_range),
      // Defaulted rather than optional: a positional form may stop before it.
      json::defaulted<json::OptionalOf<json::F64Kind>>("villain_call_frequency",
                                                       &M::villain_call_frequency),
      json::required("confidence", &M::confidence));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::DecisionResult> {
  using M = icm::DecisionResult;
  static constexpr std::string_view name = "DecisionResult";
  static constexpr auto fields = std::make_tuple(
      json::required("verdict", &M::verdict), json::optional("skip_reason", &M::skip_reason),
      json::required("ev_action_icm", &M::ev_action_icm),
      json::required("ev_fold_icm", &M::ev_fold_icm), json::required("delta_ev", &M::delta_ev),
      json::required("delta_ev_margin", &M::delta_ev_margin),
      json::required("delta_ev_chips", &M::delta_ev_chips),
      json::required("equity_needed_chipev", &M::equity_needed_chipev),
      json::required("equity_needed_icm", &M::equity_needed_icm),
      json::required("icm_premium", &M::icm_premium), json::required("hero_equity", &M::hero_equity),
      json::required("confidence", &M::confidence));
};
