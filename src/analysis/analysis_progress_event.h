#pragma once
// The payload of the event "analysis-progress": the imported hand and the
// kind of step first, then only the keys that belong to that kind (a key of
// another kind is left out, not written as null).
//
//   started           total
//   decision_start    current, total, decision_index
//   cache_hit         current, total, decision_index, record_id
//   solve_start       current, total, decision_index
//   solve_complete    current, total, decision_index, solve_id
//   decision_skipped  current, total, decision_index, reason
//   finished          cancelled
//
// `current` is the 1-based position among the hand's hero decisions,
// `decision_index` the decision's own index.

#include "json/record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltraxin::analysis {

enum class AnalysisProgressKind : std::uint8_t {
  Started,
  DecisionStart,
  CacheHit,
  SolveStart,
  SolveComplete,
  DecisionSkipped,
  Finished,
};

struct AnalysisProgressEvent {
  std::string imported_hand_id;
  AnalysisProgressKind kind = AnalysisProgressKind::Started;
  std::optional<std::uint64_t> current;
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> decision_index;
  std::optional<std::string> record_id;
  std::optional<std::string> solve_id;
  std::optional<std::string> reason;
  std::optional<bool> cancelled;

  bool operator==(const AnalysisProgressEvent&) const = default;
};

// The position of one decision within the hand's list of hero decisions.
struct DecisionStep {
  std::uint64_t current = 0;
  std::uint64_t total = 0;
  std::uint64_t decision_index = 0;
};

AnalysisProgressEvent analysis_started(std::string hand_id, std::uint64_t total);
AnalysisProgressEvent decision_started(std::string hand_id, DecisionStep step);
AnalysisProgressEvent decision_cache_hit(std::string hand_id, DecisionStep step,
                                         std::string record_id);
AnalysisProgressEvent decision_solve_started(std::string hand_id, DecisionStep step);
AnalysisProgressEvent decision_solve_completed(std::string hand_id, DecisionStep step,
                                               std::string solve_id);
AnalysisProgressEvent decision_skipped(std::string hand_id, DecisionStep step, std::string reason);
AnalysisProgressEvent analysis_finished(std::string hand_id, bool cancelled);

std::string write_analysis_progress_event_json(const AnalysisProgressEvent& event);

}  // namespace veltraxin::analysis

template <>
struct veltraxin::json::EnumForm<veltraxin::analysis::AnalysisProgressKind> {
  static constexpr std::array<std::string_view, 7> names{
      "started",        "decision_start",   "cache_hit", "solve_start",
      "solve_complete", "decision_skipped", "finished"};
};

template <>
struct veltraxin::json::RecordForm<veltraxin::analysis::AnalysisProgressEvent> {
  using Event = analysis::AnalysisProgressEvent;
  static constexpr std::string_view name = "AnalysisProgressEvent";
  static constexpr auto fields =
      std::make_tuple(json::required("imported_hand_id", &Event::imported_hand_id),
                      json::required("kind", &Event::kind),
                      json::optional("current", &Event::current).omit_when_none(),
                      json::optional("total", &Event::total).omit_when_none(),
                      json::optional("decision_index", &Event::decision_index).omit_when_none(),
                      json::optional("record_id", &Event::record_id).omit_when_none(),
                      json::optional("solve_id", &Event::solve_id).omit_when_none(),
                      json::optional("reason", &Event::reason).omit_when_none(),
                      json::optional("cancelled", &Event::cancelled).omit_when_none());
};
