/*
 * Checks that write_analysis_progress_event_json turns each progress event builder's output into
 * one exact JSON text. Each text holds only the keys for that event kind, in a fixed order.
 */
#include "analysis/analysis_progress_event.h"

#include <gtest/gtest.h>

namespace veltraxin::analysis {
namespace {

TEST(AnalysisProgressEvent, WritesOnlyTheKeysOfItsKindInOrder) {
  // Positional fields: current 2, total 5, decision_index 7, as the expected texts show.
  DecisionStep step{2, 5, 7};
  struct Case {
    AnalysisProgressEvent event;
    std::string expected;
  };
  // started carries only a total and finished only cancelled; neither writes step fields.
  std::vector<Case> cases{
      {analysis_started("h", 0), R"({"imported_hand_id":"h","kind":"started","total":0})"},
      {decision_started("h", step),
       R"({"imported_hand_id":"h","kind":"decision_start","current":2,"total":5,"decision_index":7})"},
      {decision_cache_hit("h", step, "rec-1"),
       R"({"imported_hand_id":"h","kind":"cache_hit","current":2,"total":5,"decision_index":7,"record_id":"rec-1"})"},
      {decision_solve_started("h", step),
       R"({"imported_hand_id":"h","kind":"solve_start","current":2,"total":5,"decision_index":7})"},
      {decision_solve_completed("h", step, "s-9"),
       R"({"imported_hand_id":"h","kind":"solve_complete","current":2,"total":5,"decision_index":7,"solve_id":"s-9"})"},
      {decision_skipped("h", step, "range resolver failed: no range"),
       R"({"imported_hand_id":"h","kind":"decision_skipped","current":2,"total":5,"decision_index":7,"reason":"range resolver failed: no range"})"},
      {analysis_finished("h", true),
       R"({"imported_hand_id":"h","kind":"finished","cancelled":true})"},
      {analysis_finished("h", false),
       R"({"imported_hand_id":"h","kind":"finished","cancelled":false})"},
  };
  // Whole-string comparison, so key order and the spelling of numbers and booleans matter, not
  // only which keys appear.
  for (const auto& c : cases) EXPECT_EQ(write_analysis_progress_event_json(c.event), c.expected);
}

}  // namespace
}  // namespace veltraxin::analysis
