#pragma once
// The records a hand analysis produces: the solver's frequency of one root
// action, where a decision's strategy came from, the comparison of the hero's
// action with it, the result over the whole hand, and the analysis status of
// one hand (the shared cell, the stored row and the completion event).
//
// EV figures are milli-big-blinds per 100 hands; an EV loss is hero minus
// best, so it is zero or negative.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "analysis/decision_point.h"
#include "core/clock.h"
#include "json/record.h"
#include "solver/solve_state.h"

namespace veltraxin::analysis {

struct ActionFrequency {
  std::string action_kind;  // "check", "bet", ... (action_kind_label)
  std::optional<double> size_pot_fraction;
  double frequency = 0.0;
  std::optional<double> ev_mbb_per_100;  // the analysis never fills it

  bool operator==(const ActionFrequency&) const = default;
};

struct LibraryCacheHit {
  std::string record_id;
  bool operator==(const LibraryCacheHit&) const = default;
};
struct FreshSolve {
  std::string solve_id;
  bool operator==(const FreshSolve&) const = default;
};
struct Skipped {
  std::string reason;
  bool operator==(const Skipped&) const = default;
};
using SolveSource = std::variant<LibraryCacheHit, FreshSolve, Skipped>;

using ExtendedQuality = solver::ExtendedQuality;

struct DecisionComparison {
  DecisionPoint decision;
  std::vector<ActionFrequency> solver_range_frequencies;
  std::optional<std::vector<ActionFrequency>> solver_hand_frequencies;
  std::optional<double> hero_action_ev_mbb_per_100;
  double best_action_ev_mbb_per_100 = 0.0;
  std::optional<double> ev_loss_mbb_per_100;
  ExtendedQuality quality = ExtendedQuality::Unverified;
  SolveSource solve_source;

  bool operator==(const DecisionComparison&) const = default;
};

struct AnalysisResult {
  std::string imported_hand_id;
  std::vector<DecisionComparison> decisions;
  double total_ev_loss_mbb_per_100 = 0.0;
  std::uint64_t unmatched_decisions = 0;
  Timestamp started_at{};
  std::optional<Timestamp> completed_at;

  bool operator==(const AnalysisResult&) const = default;
};

struct AnalysisIdle {
  bool operator==(const AnalysisIdle&) const = default;
};
struct AnalysisInProgress {
  std::uint64_t current = 0;
  std::uint64_t total = 0;
  std::string message;
  bool operator==(const AnalysisInProgress&) const = default;
};
struct AnalysisComplete {
  AnalysisResult result;
  bool operator==(const AnalysisComplete&) const = default;
};
struct AnalysisCancelled {
  AnalysisResult partial;
  bool operator==(const AnalysisCancelled&) const = default;
};
struct AnalysisFailed {
  std::string error;
  AnalysisResult partial;
  bool operator==(const AnalysisFailed&) const = default;
};
using AnalysisStatus = std::variant<AnalysisIdle, AnalysisInProgress, AnalysisComplete,
                                    AnalysisCancelled, AnalysisFailed>;

// The tag of a status: "idle", "in_progress", "complete", "cancelled", "failed".
std::string_view analysis_status_kind(const AnalysisStatus& status);
bool is_terminal(const AnalysisStatus& status);
// The result a terminal status carries (`result` or `partial`); none otherwise.
const AnalysisResult* status_result(const AnalysisStatus& status);

// Text of the whole status, keys in declaration order ("kind" first).
std::string write_analysis_status_json(const AnalysisStatus& status);
// A whole stored document; trailing text other than white space fails.
Result<AnalysisStatus> parse_analysis_status_json(std::string_view text);
std::string write_analysis_result_json(const AnalysisResult& result);

// The "analysis-complete" payload: {"imported_hand_id", "status"}, keys in byte order.
std::string write_analysis_complete_payload(const std::string& imported_hand_id,
                                            const AnalysisStatus& status);

// Non-finite numbers would be written as null and make a stored status
// unreadable: optional EVs that are not finite become absent, required
// numbers 0.0. The comparison's EV loss going absent makes it unmatched,
// so the result's unmatched count and total are recomputed by the caller.
void sanitise_comparison(DecisionComparison& comparison);

}  // namespace veltraxin::analysis

namespace veltraxin::json {

// The comparison's quality: a string, read leniently. "HighPrecision" is also
// High Precision; any other unknown text (and "Unverified") is Unverified.
struct QualityLabelKind {
  using value_type = solver::ExtendedQuality;
  static constexpr std::string_view expecting = "a string";
  template <bool S>
  static Status read(const BasicValue<S>& v, value_type& out) {
    if (!v.is_string()) return Error{invalid_type(describe(v), expecting)};
    out = match_quality_label(v.as_string());
    return {};
  }
  static value_type match_quality_label(std::string_view text);
  static void write(std::string& out, value_type v) { Kind<value_type>::write(out, v); }
  static Value to_value(value_type v) { return Kind<value_type>::to_value(v); }
};

template <>
struct RecordForm<analysis::ActionFrequency> {
  using F = analysis::ActionFrequency;
  static constexpr std::string_view name = "ActionFrequency";
  static constexpr auto fields = std::make_tuple(
      required("action_kind", &F::action_kind), optional("size_pot_fraction", &F::size_pot_fraction),
      required("frequency", &F::frequency), optional("ev_mbb_per_100", &F::ev_mbb_per_100));
};

template <>
struct RecordForm<analysis::LibraryCacheHit> {
  static constexpr std::string_view name = "SolveSource::LibraryCacheHit";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(required("record_id", &analysis::LibraryCacheHit::record_id));
};
template <>
struct RecordForm<analysis::FreshSolve> {
  static constexpr std::string_view name = "SolveSource::FreshSolve";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(required("solve_id", &analysis::FreshSolve::solve_id));
};
template <>
struct RecordForm<analysis::Skipped> {
  static constexpr std::string_view name = "SolveSource::Skipped";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(required("reason", &analysis::Skipped::reason));
};
template <>
struct VariantForm<analysis::SolveSource> {
  static constexpr std::string_view name = "SolveSource";
  static constexpr std::array<std::string_view, 3> names{"LibraryCacheHit", "FreshSolve",
                                                         "Skipped"};
};

template <>
struct RecordForm<analysis::DecisionComparison> {
  using C = analysis::DecisionComparison;
  static constexpr std::string_view name = "DecisionComparison";
  static constexpr auto fields = std::make_tuple(
      required("decision", &C::decision),
      required("solver_range_frequencies", &C::solver_range_frequencies),
      optional("solver_hand_frequencies", &C::solver_hand_frequencies),
      optional("hero_action_ev_mbb_per_100", &C::hero_action_ev_mbb_per_100),
      required("best_action_ev_mbb_per_100", &C::best_action_ev_mbb_per_100),
      optional("ev_loss_mbb_per_100", &C::ev_loss_mbb_per_100),
      required<QualityLabelKind>("quality", &C::quality),
      required("solve_source", &C::solve_source));
};

template <>
struct RecordForm<analysis::AnalysisResult> {
  using R = analysis::AnalysisResult;
  static constexpr std::string_view name = "AnalysisResult";
  static constexpr auto fields = std::make_tuple(
      required("imported_hand_id", &R::imported_hand_id), required("decisions", &R::decisions),
      required("total_ev_loss_mbb_per_100", &R::total_ev_loss_mbb_per_100),
      required<Usize>("unmatched_decisions", &R::unmatched_decisions),
      required("started_at", &R::started_at), optional("completed_at", &R::completed_at));
};

template <>
struct RecordForm<analysis::AnalysisIdle> {
  static constexpr std::string_view name = "AnalysisStatus::Idle";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple();
};
template <>
struct RecordForm<analysis::AnalysisInProgress> {
  using P = analysis::AnalysisInProgress;
  static constexpr std::string_view name = "AnalysisStatus::InProgress";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(required<Usize>("current", &P::current),
                      required<Usize>("total", &P::total), required("message", &P::message));
};
template <>
struct RecordForm<analysis::AnalysisComplete> {
  static constexpr std::string_view name = "AnalysisStatus::Complete";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(required("result", &analysis::AnalysisComplete::result));
};
template <>
struct RecordForm<analysis::AnalysisCancelled> {
  static constexpr std::string_view name = "AnalysisStatus::Cancelled";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(required("partial", &analysis::AnalysisCancelled::partial));
};
template <>
struct RecordForm<analysis::AnalysisFailed> {
  static constexpr std::string_view name = "AnalysisStatus::Failed";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(required("error", &analysis::AnalysisFailed::error),
                      required("partial", &analysis::AnalysisFailed::partial));
};
template <>
struct VariantForm<analysis::AnalysisStatus> {
  static constexpr std::string_view name = "AnalysisStatus";
  static constexpr std::array<std::string_view, 5> names{"idle", "in_progress", "complete",
                                                         "cancelled", "failed"};
  static constexpr std::string_view tag = "kind";
  static constexpr bool sequence_form = true;
};

}  // namespace veltraxin::json

namespace veltraxin::analysis {
// Sanitises every comparison of the result and its total EV loss (0.0 when
// not finite), and the result inside a terminal status.
void sanitise_result(AnalysisResult& result);
void sanitise_status(AnalysisStatus& status);
}  // namespace veltraxin::analysis
