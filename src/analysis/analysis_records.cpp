/*
 * Inspects, serialises and sanitises analysis statuses. The three terminal alternatives each carry
 * an AnalysisResult, and status_result finds it; is_terminal and sanitise_status both build on
 * that lookup. Sanitising replaces non-finite numbers before writing.
 */
#include "analysis/analysis_records.h"

#include <cmath>

namespace veltraxin::analysis {

std::string_view analysis_status_kind(const AnalysisStatus& status) {
  // Indexes the tag table by the active alternative, so the names array must keep the same order
  // as AnalysisStatus's alternatives.
  return json::VariantForm<AnalysisStatus>::names[status.index()];
}

bool is_terminal(const AnalysisStatus& status) {
  // Idle and in-progress hold no result, so only complete, cancelled and failed count as terminal.
  return status_result(status) != nullptr;
}

const AnalysisResult* status_result(const AnalysisStatus& status) {
  if (const auto* complete = std::get_if<AnalysisComplete>(&status)) return &complete->result;
  if (const auto* cancelled = std::get_if<AnalysisCancelled>(&status)) return &cancelled->partial;
  if (const auto* failed = std::get_if<AnalysisFailed>(&status)) return &failed->partial;
  return nullptr;
}

std::string write_analysis_status_json(const AnalysisStatus& status) {
  return json::to_text(status);
}

Result<AnalysisStatus> parse_analysis_status_json(std::string_view text) {
  return json::from_text<AnalysisStatus>(text);
}

std::string write_analysis_result_json(const AnalysisResult& result) {
  return json::to_text(result);
}

std::string write_analysis_complete_payload(const std::string& imported_hand_id,
                                            const AnalysisStatus& status) {
  // Built as a generic object, with the whole status converted to a value and nested under
  // "status".
  json::Value payload = json::Value::object();
  payload.set("imported_hand_id", imported_hand_id);
  payload.set("status", json::to_value(status));
  return json::to_text(payload);
}

namespace {
void finite_or_zero(double& value) {
  if (!std::isfinite(value)) value = 0.0;
}
void finite_or_absent(std::optional<double>& value) {
  if (value && !std::isfinite(*value)) value.reset();
}
void sanitise_frequencies(std::vector<ActionFrequency>& rows) {
  for (ActionFrequency& row : rows) {
    finite_or_zero(row.frequency);
    finite_or_absent(row.size_pot_fraction);
    finite_or_absent(row.ev_mbb_per_100);
  }
}
}  // namespace

void sanitise_comparison(DecisionComparison& comparison) {
  sanitise_frequencies(comparison.solver_range_frequencies);
  if (comparison.solver_hand_frequencies) sanitise_frequencies(*comparison.solver_hand_frequencies);
  // Running before the reset below, this turns a non-finite hero EV into none, which then also
  // drops the EV loss.
  finite_or_absent(comparison.hero_action_ev_mbb_per_100);
  finite_or_absent(comparison.ev_loss_mbb_per_100);
  // A loss needs the hero's EV; without it the decision is unmatched.
  if (!comparison.hero_action_ev_mbb_per_100) comparison.ev_loss_mbb_per_100.reset();
  finite_or_zero(comparison.best_action_ev_mbb_per_100);
  finite_or_zero(comparison.decision.stack_bb);
}

void sanitise_result(AnalysisResult& result) {
  for (DecisionComparison& comparison : result.decisions) sanitise_comparison(comparison);
  // The total is only zeroed when not finite; it is not recomputed from the decisions here.
  finite_or_zero(result.total_ev_loss_mbb_per_100);
}

void sanitise_status(AnalysisStatus& status) {
  // status_result takes a const reference, but the pointer it returns points into this non-const
  // status, so writing through it changes the status's own result. Non-terminal statuses are left
  // as they are.
  if (auto* result = const_cast<AnalysisResult*>(status_result(status))) sanitise_result(*result);
}

}  // namespace veltraxin::analysis

namespace veltraxin::json {

solver::ExtendedQuality QualityLabelKind::match_quality_label(std::string_view text) {
  using Q = solver::ExtendedQuality;
  // Matching is exact and case-sensitive, so "rough" or "study" fall through to Unverified.
  if (text == "Rough") return Q::Rough;
  if (text == "Training") return Q::Training;
  if (text == "Study") return Q::Study;
  if (text == "High Precision" || text == "HighPrecision") return Q::HighPrecision;
  if (text == "Experimental") return Q::Experimental;
  return Q::Unverified;
}

}  // namespace veltraxin::json
