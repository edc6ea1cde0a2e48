/*
 * Tests the JSON written and read for an analysis status. It checks exact texts for the simple
 * kinds, write-then-parse round trips for every kind, and fragments of a full result. It also
 * checks which stored texts parse and which fail, and with what message. sample_result supplies a
 * one-decision result that exercises null fields, an empty list and a nested variant.
 */
#include "analysis/analysis_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/timestamp.h"
#include "support/json_outcomes.h"

namespace veltraxin::analysis {
namespace {

AnalysisResult sample_result() {
  AnalysisResult r;
  r.imported_hand_id = "h";
  // A fixed RFC 3339 text gives the round trips a stable started_at; value() is taken without a
  // check.
  r.started_at = json::parse_rfc3339("2024-01-15T20:30:00Z").value();
  DecisionComparison c;
  c.decision.decision_index = 1;
  c.decision.street = hand_history::ActionStreet::Turn;
  c.decision.step_index = 9;
  c.decision.hero_action = {"Hero", "bet", 0.06, std::nullopt, "Hero: bets $0.06"};
  c.decision.hero_cards = {"Ah", "Kd"};
  c.decision.spot.board.street = domain::Street::Turn;
  c.decision.hero_position = "BTN";
  c.decision.stack_bb = 97.0;
  // The check row has no size and the bet row has a half-pot size; neither has an EV, so both
  // write null there.
  c.solver_range_frequencies = {{"check", std::nullopt, 0.25, std::nullopt},
                                {"bet", 0.5, 0.75, std::nullopt}};
  // An empty vector, unlike an absent one, is written as [].
  c.solver_hand_frequencies = std::vector<ActionFrequency>{};
  c.best_action_ev_mbb_per_100 = 12.5;
  c.quality = ExtendedQuality::HighPrecision;
  c.solve_source = LibraryCacheHit{"rec"};
  r.decisions = {c};
  r.unmatched_decisions = 1;
  return r;
}

TEST(AnalysisRecords, statuses_are_written_kind_first_and_read_back_equal) {
  // kind is written first, and idle carries nothing else.
  EXPECT_EQ(write_analysis_status_json(AnalysisIdle{}), R"({"kind":"idle"})");
  EXPECT_EQ(write_analysis_status_json(AnalysisInProgress{3, 7, "Solving decision 2"}),
            R"({"kind":"in_progress","current":3,"total":7,"message":"Solving decision 2"})");
  const std::vector<AnalysisStatus> statuses = {
      AnalysisIdle{}, AnalysisInProgress{3, 7, "m"}, AnalysisComplete{sample_result()},
      AnalysisCancelled{sample_result()}, AnalysisFailed{"boom", sample_result()}};
  for (const AnalysisStatus& status : statuses) {
    const std::string text = write_analysis_status_json(status);
    // Parsing the written text must give back an equal status, so a field that is written but not
    // read back, or read differently, fails here.
    EXPECT_EQ(parse_analysis_status_json(text).value(), status) << text;
  }
  const std::string failed = write_analysis_status_json(AnalysisFailed{"boom", sample_result()});
  // rfind from position 0 returning 0 is a prefix check: kind, then error, then the partial
  // result.
  EXPECT_EQ(failed.rfind(R"({"kind":"failed","error":"boom","partial":{"imported_hand_id":"h",)", 0),
            0u);
  const std::string complete = write_analysis_status_json(AnalysisComplete{sample_result()});
  // The fragments pin down the empty hand list, a null hero EV, the spaced quality label, the
  // source tagged by variant name, and completed_at null because sample_result never sets it.
  for (const char* piece :
       {R"("solver_hand_frequencies":[],"hero_action_ev_mbb_per_100":null,)",
        R"("quality":"High Precision","solve_source":{"LibraryCacheHit":{"record_id":"rec"}})",
        R"("completed_at":null)", R"({"action_kind":"check","size_pot_fraction":null,"frequency":0.25,"ev_mbb_per_100":null})"}) {
    EXPECT_NE(complete.find(piece), std::string::npos) << piece;
  }
}

TEST(AnalysisRecords, stored_status_texts_read_as_the_forms_say) {
  struct Case {
    std::string text;
    std::string outcome;
  };
  // Unknown keys are skipped, kind may come after other keys, and the array form lists fields by
  // position. Kind values are case-sensitive, and a repeated kind is refused.
  const std::vector<Case> cases = {
      {R"({"kind":"idle","x":[1,2]})", "ok"},
      {R"({"x":1,"kind":"idle"})", "ok"},
      {R"(["idle"])", "ok"},
      {R"({"message":"m","total":5,"kind":"in_progress","current":2})", "ok"},
      {R"(["in_progress",2,5,"m"])", "ok"},
      {R"(["in_progress",2,5])",
       "invalid length 2, expected struct variant AnalysisStatus::InProgress with 3 elements"},
      {R"({"kind":"in_progress","current":2,"total":5})", "missing field `message`"},
      {R"({"kind":"IDLE"})",
       "unknown variant `IDLE`, expected one of `idle`, `in_progress`, `complete`, `cancelled`, "
       "`failed` at line 1 column 14"},
      {R"({"kind":"idle","kind":"failed"})", "duplicate field `kind` at line 1 column 22"},
      {R"({"kind":"failed","error":"x"})", "missing field `partial`"},
  };
  for (const Case& c : cases) {
    // The cases expect "ok" for an accepted text and the parser's message otherwise.
    EXPECT_EQ(testing::text_outcome<AnalysisStatus>(c.text), c.outcome) << c.text;
  }
  const AnalysisStatus expected{AnalysisInProgress{2, 5, "m"}};
  // The array form reads by position into current, total and message.
  EXPECT_EQ(parse_analysis_status_json(R"(["in_progress",2,5,"m"])").value(), expected);
}

TEST(AnalysisRecords, quality_and_sources_read_leniently_only_where_the_form_allows) {
  struct Case {
    std::string quality;
    ExtendedQuality expected;
  };
  // Unknown and empty labels fall back to Unverified instead of failing.
  for (const Case& c : {Case{"HighPrecision", ExtendedQuality::HighPrecision},
                        Case{"Unverified", ExtendedQuality::Unverified},
                        Case{"rough", ExtendedQuality::Unverified}, Case{"", ExtendedQuality::Unverified},
                        Case{"Study", ExtendedQuality::Study}}) {
    EXPECT_EQ(json::QualityLabelKind::match_quality_label(c.quality), c.expected) << c.quality;
  }
  // A bare variant name is refused for SolveSource; only the object form is read.
  EXPECT_EQ(testing::text_outcome<SolveSource>(R"("Skipped")"),
            "invalid type: unit variant, expected struct variant at line 1 column 9");
  // Extra keys inside a variant's body are ignored.
  EXPECT_EQ(testing::text_outcome<SolveSource>(R"({"FreshSolve":{"solve_id":"s","x":1}})"), "ok");
  // ev_mbb_per_100 may be missing from an ActionFrequency, and an integer frequency is accepted.
  EXPECT_EQ(testing::text_outcome<ActionFrequency>(
                R"({"action_kind":"bet","size_pot_fraction":null,"frequency":1})"),
            "ok");
}

}  // namespace
}  // namespace veltraxin::analysis
