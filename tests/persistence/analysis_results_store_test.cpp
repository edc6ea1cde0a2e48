/*
 * Checks how finished analysis results, session totals and per-hand range overrides are stored and
 * read back. A shared fixture imports two parsed hand histories into a fresh database so rows can
 * refer to real hand ids; rows for an unknown id are refused. Terminal statuses keep one row per
 * hand and are replaced on each write, and non-finite numbers come back as zero or empty values.
 * The result list filters by kind and by an inclusive time window, and the session aggregate
 * orders hands by loss.
 */
#include "persistence/analysis_results_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "analysis/session_aggregate.h"
#include "commands/analysis.h"
#include "hand_history/pokerstars.h"
#include "json/timestamp.h"
#include "persistence/imported_hand_store.h"
#include "persistence/range_override_store.h"
#include "support/pokerstars_hands.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using analysis::AnalysisResult;
using analysis::AnalysisStatus;

// Each instance owns its own temporary database, so tests never share rows; both imports must
// report success before their ids are kept.
struct Stored {
  testing::TempDatabase db;
  std::string h1;
  std::string h2;
  Stored() {
    auto one = hand_history::parse_pokerstars_hand(testing::kHandH1).value();
    auto two = hand_history::parse_pokerstars_hand(testing::kHandH2).value();
    EXPECT_TRUE(save_imported_hand(db.db(), one).value());
    EXPECT_TRUE(save_imported_hand(db.db(), two).value());
    h1 = one.id;
    h2 = two.id;
  }
};

// Parses RFC 3339 text and takes the value outright, so it is only given well-formed timestamps.
Timestamp at(std::string_view text) {
  return json::parse_rfc3339(text).value();
}

// Every result built here has one unmatched decision, no decision rows and a start at 20:00 UTC.
// Passing no completion time leaves completed_at empty, and the list then places the row by its
// start.
AnalysisResult result_of(std::string id, double loss, std::optional<Timestamp> completed) {
  AnalysisResult r;
  r.imported_hand_id = std::move(id);
  r.total_ev_loss_mbb_per_100 = loss;
  r.unmatched_decisions = 1;
  r.started_at = at("2024-01-15T20:00:00Z");
  r.completed_at = completed;
  return r;
}

// Fills every floating field with NaN or an infinity, to check how non-finite values survive
// storage.
analysis::DecisionComparison nan_comparison() {
  analysis::DecisionComparison c;
  c.decision.hero_cards = {"Ah", "Kd"};
  c.decision.stack_bb = std::numeric_limits<double>::infinity();
  c.solver_range_frequencies = {{"bet", 0.5, std::nan(""), std::nan("")}};
  c.hero_action_ev_mbb_per_100 = std::nan("");
  c.ev_loss_mbb_per_100 = std::nan("");
  c.best_action_ev_mbb_per_100 = -std::numeric_limits<double>::infinity();
  c.solve_source = analysis::FreshSolve{"s"};
  return c;
}

TEST(AnalysisResultsStore, terminal_statuses_are_stored_once_per_hand_and_read_back) {
  Stored s;
  AnalysisResult complete = result_of(s.h1, -10.0, at("2024-01-15T21:00:00Z"));
  ASSERT_TRUE(upsert_terminal(s.db.db(), s.h1, analysis::AnalysisComplete{complete}).ok());
  EXPECT_EQ(load_analysis_status(s.db.db(), s.h1).value(),
            AnalysisStatus{analysis::AnalysisComplete{complete}});

  AnalysisResult partial = result_of(s.h1, -3.0, std::nullopt);
  partial.decisions.resize(3);
  for (auto& d : partial.decisions) d.solve_source = analysis::Skipped{"r"};
  // A second terminal write for the same hand replaces the first: one row remains, now cancelled,
  // with three decisions and no completion time.
  ASSERT_TRUE(upsert_terminal(s.db.db(), s.h1, analysis::AnalysisCancelled{partial}).ok());
  EXPECT_EQ(s.db.scalar("SELECT COUNT(*) FROM analysis_results"), "1");
  EXPECT_EQ(s.db.scalar("SELECT kind || ' ' || total_decisions || ' ' || (completed_at IS NULL) "
                        "FROM analysis_results"),
            "cancelled 3 1");

  // Only terminal statuses are accepted; an in-progress status is refused with a fixed message.
  auto refused = upsert_terminal(s.db.db(), s.h1,
                                 analysis::AnalysisInProgress{1, 2, "Solving decision 0"});
  EXPECT_EQ(refused.error().message,
            "AnalysisResultsStore.upsert_terminal rejects non-terminal status");
  // An unknown hand reads back as an empty status rather than an error, but writing for it fails.
  EXPECT_FALSE(load_analysis_status(s.db.db(), "nope").value().has_value());
  EXPECT_FALSE(upsert_terminal(s.db.db(), "nope", analysis::AnalysisComplete{complete}).ok());
}

TEST(AnalysisResultsStore, a_non_finite_ev_is_stored_as_a_status_that_reads_back) {
  Stored s;
  AnalysisResult r = result_of(s.h1, std::nan(""), std::nullopt);
  r.decisions = {nan_comparison()};
  ASSERT_TRUE(upsert_terminal(s.db.db(), s.h1, analysis::AnalysisFailed{"boom", r}).ok());
  auto stored = load_analysis_status(s.db.db(), s.h1);
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  const auto& back = std::get<analysis::AnalysisFailed>(**stored).partial;
  // On read, the NaN total becomes 0.0, as do the negative infinity and the infinite stack, while
  // NaN values in optional fields come back empty.
  EXPECT_EQ(back.total_ev_loss_mbb_per_100, 0.0);
  const auto& c = back.decisions.at(0);
  EXPECT_FALSE(c.hero_action_ev_mbb_per_100.has_value());
  EXPECT_FALSE(c.ev_loss_mbb_per_100.has_value());
  EXPECT_EQ(c.best_action_ev_mbb_per_100, 0.0);
  EXPECT_EQ(c.decision.stack_bb, 0.0);
  EXPECT_EQ(c.solver_range_frequencies.at(0).frequency, 0.0);
  EXPECT_FALSE(c.solver_range_frequencies.at(0).ev_mbb_per_100.has_value());
  EXPECT_EQ(s.db.scalar("SELECT kind FROM analysis_results"), "failed");
}

TEST(AnalysisResultsStore, the_list_filters_by_kind_and_completion_or_start_time) {
  Stored s;
  // h2, written second and carrying the later last timestamp, is listed first when nothing is
  // filtered.
  ASSERT_TRUE(upsert_analysis_result_row(s.db.db(), s.h1, "complete", "{}",
                                         result_of(s.h1, -5.0, at("2024-01-15T21:00:00Z")),
                                         at("2024-01-16T00:00:00Z"))
                  .ok());
  ASSERT_TRUE(upsert_analysis_result_row(s.db.db(), s.h2, "cancelled", "{}",
                                         result_of(s.h2, -9.0, std::nullopt),
                                         at("2024-01-17T00:00:00Z"))
                  .ok());
  auto ids = [&](std::optional<std::string> kind, std::optional<Timestamp> from,
                 std::optional<Timestamp> to) {
    std::string out;
    auto rows = load_analysis_results(s.db.db(), kind, from, to);
    EXPECT_TRUE(rows.ok());
    for (const auto& row : *rows) {
      out += row.imported_hand_id == s.h1 ? "h1 " : "h2 ";
    }
    return out;
  };
  EXPECT_EQ(ids({}, {}, {}), "h2 h1 ");
  // Filtering by kind keeps only the matching row.
  EXPECT_EQ(ids("complete", {}, {}), "h1 ");
  // h2 has no completion time and is placed by its start, 20:00.
  EXPECT_EQ(ids({}, at("2024-01-15T21:00:00Z"), {}), "h1 ");
  // An upper bound of 20:00 keeps h2, placed at its 20:00 start, and drops h1, completed at 21:00.
  EXPECT_EQ(ids({}, {}, at("2024-01-15T20:00:00Z")), "h2 ");
  // The +01:00 offset is normalized: 22:00+01:00 equals 21:00Z, so a window with both ends at
  // 21:00Z still holds h1, and both bounds are inclusive.
  EXPECT_EQ(ids({}, at("2024-01-15T22:00:00+01:00"), at("2024-01-15T21:00:00Z")), "h1 ");

  // A negative stored count reads back as 0 in the unsigned field.
  s.db.exec("UPDATE analysis_results SET unmatched_decisions = -5");
  EXPECT_EQ(load_analysis_results(s.db.db(), {}, {}, {}).value()[0].unmatched_decisions, 0u);
  // A start time that does not parse makes the whole list load fail, not just that row.
  s.db.exec("UPDATE analysis_results SET started_at = 'yesterday' WHERE kind = 'cancelled'");
  EXPECT_FALSE(load_analysis_results(s.db.db(), {}, {}, {}).ok());
}

TEST(SessionAggregate, the_costliest_hands_come_first_and_empty_sessions_are_all_zero) {
  Stored s;
  auto empty = commands::session_aggregate(s.db.db(), {});
  ASSERT_TRUE(empty.ok());
  // With no rows the aggregate still serializes every field, with zero totals, an empty kind map
  // and an empty top list.
  EXPECT_EQ(json::to_text(*empty),
            R"({"total_hands":0,"hands_by_kind":{},"total_decisions":0,)"
            R"("total_unmatched_decisions":0,"total_ev_loss_mbb_per_100":0.0,)"
            R"("avg_ev_loss_per_hand":0.0,"avg_ev_loss_per_decision":0.0,"top_loss_hands":[]})");

  AnalysisResult small = result_of(s.h1, -100.0, at("2024-01-15T21:00:00Z"));
  AnalysisResult large = result_of(s.h2, -400.0, at("2024-01-15T22:00:00Z"));
  ASSERT_TRUE(upsert_terminal(s.db.db(), s.h1, analysis::AnalysisComplete{small}).ok());
  ASSERT_TRUE(upsert_terminal(s.db.db(), s.h2, analysis::AnalysisCancelled{large}).ok());
  // The losses -100 and -400 add up to -500 over two hands, or -250 each; each result has one
  // unmatched decision, giving 2.
  auto totals = commands::session_aggregate(s.db.db(), {}).value();
  EXPECT_EQ(totals.total_hands, 2u);
  EXPECT_EQ(totals.hands_by_kind,
            (std::map<std::string, std::uint64_t>{{"cancelled", 1}, {"complete", 1}}));
  EXPECT_EQ(totals.total_unmatched_decisions, 2u);
  EXPECT_DOUBLE_EQ(totals.total_ev_loss_mbb_per_100, -500.0);
  EXPECT_DOUBLE_EQ(totals.avg_ev_loss_per_hand, -250.0);
  EXPECT_EQ(totals.avg_ev_loss_per_decision, 0.0);  // no decisions stored
  ASSERT_EQ(totals.top_loss_hands.size(), 2u);
  // The costlier hand, at -400, leads the top list even though it is cancelled.
  EXPECT_EQ(totals.top_loss_hands[0].imported_hand_id, s.h2);

  // The kind filter narrows the totals to the cancelled hand.
  analysis::SessionAggregateFilters only_cancelled;
  only_cancelled.kind = "cancelled";
  EXPECT_EQ(commands::session_aggregate(s.db.db(), only_cancelled).value().total_hands, 1u);
  analysis::SessionAggregateFilters none;
  // A top_n of 0 leaves the top list empty.
  none.top_n = 0;
  EXPECT_TRUE(commands::session_aggregate(s.db.db(), none).value().top_loss_hands.empty());
}

TEST(SessionAggregate, equal_losses_keep_the_newest_update_first_and_zero_sorts_last) {
  std::vector<analysis::TopLossHand> rows = {
      {"newer", "complete", {}, 1, 0, -5.0},
      {"zero", "complete", {}, 1, 0, 0.0},
      {"older", "complete", {}, 1, 0, -5.0},
  };
  // Rows are given newest first; the two -5.0 losses keep that order, and the 0.0 row goes last.
  // The -10 total over three decisions, one per row, gives the per-decision average.
  auto out = analysis::aggregate_session(rows, 10);
  ASSERT_EQ(out.top_loss_hands.size(), 3u);
  EXPECT_EQ(out.top_loss_hands[0].imported_hand_id, "newer");
  EXPECT_EQ(out.top_loss_hands[1].imported_hand_id, "older");
  EXPECT_EQ(out.top_loss_hands[2].imported_hand_id, "zero");
  EXPECT_DOUBLE_EQ(out.avg_ev_loss_per_decision, -10.0 / 3.0);
}

TEST(RangeOverrideStore, rows_replace_each_other_and_keep_their_text) {
  Stored s;
  RangeOverrideRow row{s.h1, 2, "BB", "not json at all", at("2024-01-15T21:00:00Z")};
  ASSERT_TRUE(upsert_range_override_row(s.db.db(), row).ok());
  // Writing the same hand and key again with no villain position replaces the row instead of
  // adding one. The read returns exactly the second row, with its text kept verbatim even though
  // it is not JSON.
  row.villain_position.reset();
  ASSERT_TRUE(upsert_range_override_row(s.db.db(), row).ok());
  EXPECT_EQ(load_range_override(s.db.db(), s.h1, 2).value(), row);
  EXPECT_EQ(s.db.scalar("SELECT COUNT(*) FROM hand_range_overrides"), "1");
  // An unparseable updated_at does not stop this load, unlike the analysis result list.
  s.db.exec("UPDATE hand_range_overrides SET updated_at = 'later'");
  EXPECT_TRUE(load_range_override(s.db.db(), s.h1, 2).ok());
  // A row for an unknown hand is refused.
  EXPECT_FALSE(upsert_range_override_row(s.db.db(), {"nope", 0, {}, "{}", now_utc()}).ok());
  ASSERT_TRUE(delete_range_override_row(s.db.db(), s.h1, 2).ok());
  // Deleting a row that is already gone still succeeds.
  ASSERT_TRUE(delete_range_override_row(s.db.db(), s.h1, 2).ok());
  EXPECT_FALSE(load_range_override(s.db.db(), s.h1, 2).value().has_value());
}

}  // namespace
}  // namespace veltraxin::persistence
