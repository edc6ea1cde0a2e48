/*
 * Builds the analysis-progress event for each step kind. Each factory sets the hand id and kind,
 * then only the fields that kind writes, so the record form's omit_when_none leaves every other
 * key out. The four per-decision kinds share step_event, which copies the DecisionStep's position,
 * total and index. Cache hits, completed solves and skips then add their one identifying string.
 * Serialisation is a single to_text call on the event.
 */
#include "analysis/analysis_progress_event.h"

namespace veltraxin::analysis {

namespace {
// Fills current, total and decision_index together; the caller sets the kind-specific string
// afterwards.
AnalysisProgressEvent step_event(std::string hand_id, AnalysisProgressKind kind,
                                 DecisionStep step) {
  AnalysisProgressEvent event;
  event.imported_hand_id = std::move(hand_id);
  event.kind = kind;
  event.current = step.current;
  event.total = step.total;
  event.decision_index = step.decision_index;
  return event;
}
}  // namespace

// Only total is set; current and decision_index stay empty and are not written.
AnalysisProgressEvent analysis_started(std::string hand_id, std::uint64_t total) {
  AnalysisProgressEvent event;
  event.imported_hand_id = std::move(hand_id);
  event.kind = AnalysisProgressKind::Started;
  event.total = total;
  return event;
}

AnalysisProgressEvent decision_started(std::string hand_id, DecisionStep step) {
  return step_event(std::move(hand_id), AnalysisProgressKind::DecisionStart, step);
}

AnalysisProgressEvent decision_cache_hit(std::string hand_id, DecisionStep step,
                                         std::string record_id) {
  auto event = step_event(std::move(hand_id), AnalysisProgressKind::CacheHit, step);
  event.record_id = std::move(record_id);
  return event;
}

AnalysisProgressEvent decision_solve_started(std::string hand_id, DecisionStep step) {
  return step_event(std::move(hand_id), AnalysisProgressKind::SolveStart, step);
}

AnalysisProgressEvent decision_solve_completed(std::string hand_id, DecisionStep step,
                                               std::string solve_id) {
  auto event = step_event(std::move(hand_id), AnalysisProgressKind::SolveComplete, step);
  event.solve_id = std::move(solve_id);
  return event;
}

AnalysisProgressEvent decision_skipped(std::string hand_id, DecisionStep step, std::string reason) {
  auto event = step_event(std::move(hand_id), AnalysisProgressKind::DecisionSkipped, step);
  event.reason = std::move(reason);
  return event;
}

// cancelled is always set, so a normal finish writes false rather than leaving the key out.
AnalysisProgressEvent analysis_finished(std::string hand_id, bool cancelled) {
  AnalysisProgressEvent event;
  event.imported_hand_id = std::move(hand_id);
  event.kind = AnalysisProgressKind::Finished;
  event.cancelled = cancelled;
  return event;
}

std::string write_analysis_progress_event_json(const AnalysisProgressEvent& event) {
  return json::to_text(event);
}

}  // namespace veltraxin::analysis
