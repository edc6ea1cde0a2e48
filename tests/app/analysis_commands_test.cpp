// The hand analysis from the page's side: H1 analysed through the command
// table, its events, stored status and cache hits, and the override, session
// and iteration-setting commands.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/analysis_records.h"
#include "commands/analysis.h"
#include "commands/analysis_queue.h"
#include "hand_history/pokerstars.h"
#include "json/record.h"
#include "persistence/analysis_results_store.h"
#include "persistence/imported_hand_store.h"
#include "support/app_fixture.h"
#include "support/pokerstars_hands.h"

namespace veltraxin {
namespace {

using analysis::AnalysisStatus;
using analysis::DecisionComparison;
using testing::AppFixture;

// Parses the fixture hand H1 and stores it, returning its id. Failures are EXPECTs, so the test
// goes on and the later calls show the damage.
std::string store_h1(AppFixture& fixture) {
  auto hand = hand_history::parse_pokerstars_hand(testing::kHandH1);
  EXPECT_TRUE(hand.ok());
  EXPECT_TRUE(persistence::save_imported_hand(*fixture.state.database, *hand).value());
  return hand->id;
}

// Small ranges: the hero's AhKd is forced in by the worker.
constexpr std::string_view kOopRange = R"({"combos":{"QcQd":1,"JcJd":1}})";
constexpr std::string_view kIpRange = R"({"combos":{"9h9s":1,"8c8d":1,"AsKs":1}})";

// Builds the analyze_hand payload: both default ranges, the hero's side, half-pot and pot bets
// with all-in and one raise, and a cap of 30 iterations.
std::string request(const std::string& hand_id, bool hero_is_oop, std::string_view oop,
                    std::string_view ip) {
  return std::string(R"({"request":{"imported_hand_id":")") + hand_id +
         R"(","default_oop_range":)" + std::string(oop) + R"(,"default_ip_range":)" +
         std::string(ip) + R"(,"hero_is_oop":)" + (hero_is_oop ? "true" : "false") +
         R"(,"bet_size_rules":{"pot_fractions":[0.5,1.0],"allow_all_in":true,"max_raises":1},)"
         R"("max_iterations":30}})";
}

// Every payload the sink recorded under that event name, parsed back into JSON, in the sink's
// order.
std::vector<json::Value> events_named(const AppFixture& fixture, std::string_view name) {
  std::vector<json::Value> out;
  for (const auto& event : fixture.sink->events()) {
    if (event.name == name) out.push_back(json::parse(event.payload_json).value());
  }
  return out;
}

// The kind of each analysis-progress event across every run so far on this fixture, so a second
// run appends to the first.
std::vector<std::string> progress_kinds(const AppFixture& fixture) {
  std::vector<std::string> kinds;
  for (const auto& event : events_named(fixture, "analysis-progress")) {
    kinds.push_back(event.find("kind")->as_string());
  }
  return kinds;
}

// Goes through the command table and parses the answer as a status.
AnalysisStatus status_of(AppFixture& fixture, const std::string& hand_id) {
  auto answer = fixture.call("get_analysis_status", R"({"importedHandId":")" + hand_id + "\"}");
  EXPECT_TRUE(answer.ok) << answer.error;
  return analysis::parse_analysis_status_json(answer.json).value();
}

// std::get throws std::bad_variant_access when the status is not complete, so a failed or
// cancelled run ends the test here.
const analysis::AnalysisResult& complete_result(const AnalysisStatus& status) {
  return std::get<analysis::AnalysisComplete>(status).result;
}

TEST(AnalysisCommands, h1_is_analysed_stored_and_then_served_from_the_library) {
  AppFixture fixture;
  const std::string id = store_h1(fixture);
  // analyze_hand answers null at once, and the work runs on the worker pool, so wait_idle must
  // come before any event or status is read.
  auto started = fixture.call("analyze_hand", request(id, true, kOopRange, kIpRange));
  ASSERT_TRUE(started.ok) << started.error;
  EXPECT_EQ(started.json, "null");
  fixture.app.workers()->wait_idle();

  // The flop bet, the turn check and the river fold to a bet.
  const std::vector<std::string> first_run = {
      "started",        "decision_start", "solve_start",    "solve_complete",
      "decision_start", "solve_start",    "solve_complete", "decision_start",
      "solve_start",    "solve_complete", "finished"};
  // Three decisions, each a decision_start, solve_start and solve_complete, between started and
  // finished: 11 events.
  EXPECT_EQ(progress_kinds(fixture), first_run);
  // started carries the decision count as total.
  EXPECT_EQ(events_named(fixture, "analysis-progress")[0].find("total")->as_u64(), 3u);
  auto completions = events_named(fixture, "analysis-complete");
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].find("status")->find("kind")->as_string(), "complete");

  const AnalysisStatus status = status_of(fixture, id);
  const auto& result = complete_result(status);
  ASSERT_EQ(result.decisions.size(), 3u);
  EXPECT_EQ(result.unmatched_decisions, 0u);
  const DecisionComparison& flop = result.decisions[0];
  EXPECT_EQ(flop.decision.street, hand_history::ActionStreet::Flop);
  EXPECT_EQ(flop.decision.spot.pot_initial, 12u);
  EXPECT_TRUE(std::holds_alternative<analysis::FreshSolve>(flop.solve_source));
  ASSERT_TRUE(flop.ev_loss_mbb_per_100.has_value());
  EXPECT_TRUE(std::isfinite(*flop.ev_loss_mbb_per_100));
  // The loss is the hero's EV minus the best EV, so it is at most zero.
  EXPECT_LE(*flop.ev_loss_mbb_per_100, 0.0);
  // The hero's 0.06 bet is 6 spot units, half the pot: the half-pot Bet row.
  ASSERT_TRUE(flop.solver_hand_frequencies.has_value());
  bool half_pot_bet = false;
  for (const auto& row : flop.solver_range_frequencies) {
    half_pot_bet |= row.action_kind == "bet" && row.size_pot_fraction == 0.5;
  }
  EXPECT_TRUE(half_pot_bet);
  // A completed run stamps completed_at.
  EXPECT_TRUE(result.completed_at.has_value());

  // A new process has no session entry: the stored row answers.
  commands::AnalysisSessionState fresh_session;
  // An empty session state makes get_analysis_status read the stored row, which must equal what
  // the live session reported.
  auto stored = commands::get_analysis_status(fresh_session, *fixture.state.database, id);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, status);

  // The same decisions again: both come from the library.
  ASSERT_TRUE(fixture.call("analyze_hand", request(id, true, kOopRange, kIpRange)).ok);
  fixture.app.workers()->wait_idle();
  std::vector<std::string> kinds = progress_kinds(fixture);
  // The first run's 11 kinds come before these; the cached run has no solve events.
  const std::vector<std::string> second_run(kinds.begin() + 11, kinds.end());
  EXPECT_EQ(second_run, (std::vector<std::string>{"started", "decision_start", "cache_hit",
                                                  "decision_start", "cache_hit", "decision_start",
                                                  "cache_hit", "finished"}));
  const AnalysisStatus again_status = status_of(fixture, id);
  const auto& again = complete_result(again_status);
  EXPECT_TRUE(std::holds_alternative<analysis::LibraryCacheHit>(again.decisions[0].solve_source));
  // The library hit must give back the same hand frequencies that the fresh solve stored.
  EXPECT_EQ(again.decisions[0].solver_hand_frequencies, flop.solver_hand_frequencies);
}

// The range strings are swapped along with the hero's seat flag, and every hand frequency and EV
// must agree within 1e-6.
TEST(AnalysisCommands, the_hero_in_position_with_swapped_ranges_gets_the_same_answer) {
  AppFixture fixture;
  const std::string id = store_h1(fixture);
  ASSERT_TRUE(fixture.call("analyze_hand", request(id, true, kOopRange, kIpRange)).ok);
  fixture.app.workers()->wait_idle();
  const auto as_oop = complete_result(status_of(fixture, id));
  ASSERT_TRUE(fixture.call("analyze_hand", request(id, false, kIpRange, kOopRange)).ok);
  fixture.app.workers()->wait_idle();
  const auto as_ip = complete_result(status_of(fixture, id));

  ASSERT_EQ(as_oop.decisions.size(), as_ip.decisions.size());
  // Makes sure the loop below compares real EVs instead of passing because both runs produced
  // none.
  ASSERT_TRUE(as_oop.decisions[0].hero_action_ev_mbb_per_100.has_value());
  for (std::size_t i = 0; i < as_oop.decisions.size(); ++i) {
    const auto& a = as_oop.decisions[i];
    const auto& b = as_ip.decisions[i];
    ASSERT_TRUE(a.solver_hand_frequencies && b.solver_hand_frequencies);
    ASSERT_EQ(a.solver_hand_frequencies->size(), b.solver_hand_frequencies->size());
    for (std::size_t k = 0; k < a.solver_hand_frequencies->size(); ++k) {
      EXPECT_NEAR((*a.solver_hand_frequencies)[k].frequency,
                  (*b.solver_hand_frequencies)[k].frequency, 1e-6);
    }
    ASSERT_EQ(a.hero_action_ev_mbb_per_100.has_value(), b.hero_action_ev_mbb_per_100.has_value());
    if (a.hero_action_ev_mbb_per_100) {
      EXPECT_NEAR(*a.hero_action_ev_mbb_per_100, *b.hero_action_ev_mbb_per_100, 1e-6);
    }
    EXPECT_NEAR(a.best_action_ev_mbb_per_100, b.best_action_ev_mbb_per_100, 1e-6);
  }
}

TEST(AnalysisCommands, unknown_hands_and_the_iteration_setting) {
  AppFixture fixture;
  // An unknown hand reads as idle and has no result.
  auto idle = fixture.call("get_analysis_status", R"({"importedHandId":"nope"})");
  EXPECT_EQ(idle.json, R"({"kind":"idle"})");
  EXPECT_EQ(fixture.call("get_analysis_result", R"({"importedHandId":"nope"})").json, "null");
  auto missing = fixture.call("analyze_hand", request("nope", true, kOopRange, kIpRange));
  EXPECT_FALSE(missing.ok);
  // The failed start leaves no session entry, so the status stays idle.
  EXPECT_EQ(missing.error, "Imported hand not found: nope");
  EXPECT_EQ(fixture.call("get_analysis_status", R"({"importedHandId":"nope"})").json,
            R"({"kind":"idle"})");
  // Cancelling an unknown hand answers null, not an error.
  EXPECT_EQ(fixture.call("cancel_analysis", R"({"importedHandId":"nope"})").json, "null");

  // The iteration cap starts at 1000.
  EXPECT_EQ(fixture.call("get_analysis_max_iterations", "{}").json, "1000");
  struct Case {
    std::string sent;
    std::string stored;
  };
  // Values are clamped into 50 to 50000: 0 becomes 50 and 50001 becomes 50000. The setter answers
  // with the stored value.
  for (const Case& c : {Case{"0", "50"}, Case{"50", "50"}, Case{"51", "51"},
                        Case{"50000", "50000"}, Case{"50001", "50000"}}) {
    EXPECT_EQ(fixture.call("set_analysis_max_iterations", R"({"iterations":)" + c.sent + "}").json,
              c.stored);
    EXPECT_EQ(fixture.call("get_analysis_max_iterations", "{}").json, c.stored);
  }
  // A negative count is refused outright instead of being clamped.
  EXPECT_FALSE(fixture.call("set_analysis_max_iterations", R"({"iterations":-1})").ok);
}

TEST(AnalysisCommands, a_running_analysis_refuses_a_second_one) {
  AppFixture fixture;
  const std::string id = store_h1(fixture);
  {
    // The block releases the session lock before analyze_hand runs.
    auto entries = fixture.state.analysis_session->entries.lock();
    (**entries)[id] = commands::AnalysisEntry{
        std::make_shared<commands::AnalysisStatusCell>(
            AnalysisStatus{analysis::AnalysisInProgress{1, 2, "Solving decision 0"}}),
        std::make_shared<commands::AnalysisCancelFlag>(false)};
  }
  // An in-progress entry for the hand blocks a second start.
  auto refused = fixture.call("analyze_hand", request(id, true, kOopRange, kIpRange));
  EXPECT_EQ(refused.error,
            "An analysis is already running for hand '" + id + "'. Call cancel_analysis first.");
  const AnalysisStatus running{analysis::AnalysisInProgress{1, 2, "Solving decision 0"}};
  // The refusal leaves the running entry's status as it was.
  EXPECT_EQ(status_of(fixture, id), running);
}

TEST(AnalysisCommands, overrides_are_set_replaced_listed_and_cleared) {
  AppFixture fixture;
  const std::string id = store_h1(fixture);
  const std::string hand = R"("importedHandId":")" + id + "\"";
  // A decision with no override reads as null.
  EXPECT_EQ(fixture.call("get_range_override", "{" + hand + R"(,"decisionIndex":0})").json, "null");
  ASSERT_TRUE(fixture
                  .call("set_range_override", "{" + hand +
                                                  R"(,"decisionIndex":3,"villainPosition":"BB",)"
                                                  R"("range":{"combos":{"9h9s":1}}})")
                  .ok);
  // A second set for decision 3 replaces the first entirely: new range, and no villain position.
  ASSERT_TRUE(fixture
                  .call("set_range_override",
                        "{" + hand + R"(,"decisionIndex":3,"range":{"combos":{"8c8d":0.5}}})")
                  .ok);
  ASSERT_TRUE(fixture
                  .call("set_range_override",
                        "{" + hand + R"(,"decisionIndex":0,"range":{"combos":{"7c7d":1}}})")
                  .ok);
  // Listed by ascending decision index, one row per decision.
  auto list = commands::list_range_overrides_for_hand(*fixture.state.database, id);
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].decision_index, 0u);
  EXPECT_EQ((*list)[1].decision_index, 3u);
  EXPECT_FALSE((*list)[1].villain_position.has_value());
  EXPECT_EQ((*list)[1].range.combos, (std::unordered_map<std::string, double>{{"8c8d", 0.5}}));
  auto one = fixture.call("get_range_override", "{" + hand + R"(,"decisionIndex":3})");
  EXPECT_NE(one.json.find(R"("villain_position":null,"range":{"combos":{"8c8d":0.5}})"),
            std::string::npos)
      << one.json;

  (void)fixture.state.database->with_connection([](sqlite3* c) -> Status {
    // Stores text that is not JSON as the range, so every read path meets a damaged row.
    sqlite3_exec(c, "UPDATE hand_range_overrides SET range_json = 'oops' WHERE decision_index = 3",
                 nullptr, nullptr, nullptr);
    return {};
  });
  auto damaged = fixture.call("get_range_override", "{" + hand + R"(,"decisionIndex":3})");
  // Both the single read and the list fail with the parse-message prefix instead of skipping the
  // row.
  EXPECT_EQ(damaged.error.rfind("range_json parse failed: ", 0), 0u) << damaged.error;
  auto listed = fixture.call("list_range_overrides_for_hand", "{" + hand + "}");
  EXPECT_EQ(listed.error.rfind("range_json parse failed: ", 0), 0u) << listed.error;
  // resolve_villain_range fails on the damaged override and names the hand and decision in its
  // message.
  auto resolved = commands::resolve_villain_range(*fixture.state.database, id, 3, {});
  ASSERT_FALSE(resolved.ok());
  EXPECT_EQ(resolved.error().message.rfind("override range_json for hand '" + id +
                                               "' decision 3 did not parse: ",
                                           0),
            0u);

  // Clearing twice answers null both times, so clearing a missing override is not an error.
  EXPECT_EQ(fixture.call("clear_range_override", "{" + hand + R"(,"decisionIndex":3})").json,
            "null");
  EXPECT_EQ(fixture.call("clear_range_override", "{" + hand + R"(,"decisionIndex":3})").json,
            "null");
  // After clearing, decision 3 no longer appears in the list.
  EXPECT_EQ(fixture.call("list_range_overrides_for_hand", "{" + hand + "}").json.find("\"decision_index\":3"),
            std::string::npos);
}

}  // namespace
}  // namespace veltraxin
