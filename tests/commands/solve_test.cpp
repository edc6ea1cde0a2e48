/*
 * Drives start_solve and solve_worker_main end to end against a temporary database and a recording
 * event sink. The tests cover refusals that leave no row, the initial row and response, completion
 * events and their key order, library records and study metadata, pause/resume/cancel on a live
 * worker, and how storage failures show up in the final state and logs. The StartSolve fixture
 * keeps each started solve's cancel flag and raises them all in TearDown, then waits for the
 * worker pool, so no background solve outlives its test. Several tests call solve_worker_main
 * directly, passing an input built by worker_input and a database prepared to fail in a chosen
 * way.
 */
#include "commands/solve.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "commands/library.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/worker_threads.h"
#include "json/record.h"
#include "json/text_reader.h"
#include "json/value.h"
#include "persistence/solve_store.h"
#include "persistence/study_store.h"
#include "support/address_space.h"
#include "support/recording_events.h"
#include "support/solve_fixture.h"
#include "support/solve_session_access.h"
#include "support/temp_database.h"

namespace veltraxin::commands {
namespace {

using namespace std::chrono_literals;

// Parses text the tests expect to be valid JSON and takes the value out of the result.
json::Value parse(const std::string& text) {
  return json::parse(text).value();
}

class StartSolve : public ::testing::Test {
 protected:
  // Starts a solve with no third argument, an optional study and an optional ICM context, on the
  // fixture's app, session and database.
  Result<StartSolveResponse> start(solver::SolveConfig config,
                                   std::optional<std::string> study_id = std::nullopt,
                                   std::optional<solver::IcmSolveContext> icm = std::nullopt) {
    auto started = start_solve(std::move(config), std::move(study_id), std::nullopt, std::move(icm),
                               app_, session_, database_.handle());
    // The flag is read from the slot right after this start succeeds; a later start replaces the
    // slot, so this is the only moment this solve's flag can be captured for TearDown.
    if (started.ok()) started_flags_.push_back(SolveSessionTestAccess::cancel_flag(session_));
    return started;
  }

  // No solve a test started outlives it, whatever the test's outcome.
  void TearDown() override {
    // Solves of 100,000,000 iterations would keep the pool busy indefinitely, so every flag is
    // raised before the wait.
    for (auto& flag : started_flags_) flag->store(true);
    wait_for_workers();
  }

  // Tests call this before reading rows or events, because the worker writes both in the
  // background.
  void wait_for_workers() { app_.workers()->wait_idle(); }

  // The worker's input for a solve with no study, no ICM and nothing asked
  // of it, reporting into `status`; `row_insert_failure` as start_solve left it.
  SolveWorkerInput worker_input(const solver::SolveState& state,
                                std::shared_ptr<const solver::SolveConfig> config,
                                std::shared_ptr<SharedSolveStatus> status,
                                persistence::DatabaseHandle db,
                                std::optional<std::string> row_insert_failure = std::nullopt) {
    // The three nullopts leave out the optional inputs. The pause and cancel flags are fresh and
    // held by no session, so no command can reach a solve run through this input.
    return SolveWorkerInput{state,
                            std::move(config),
                            app_,
                            state.solve_id,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            std::make_shared<SolveFlag>(false),
                            std::make_shared<SolveFlag>(false),
                            std::move(status),
                            std::move(db),
                            /*tree_text=*/nullptr,
                            std::move(row_insert_failure)};
  }

  // Keeps the sink's recorded events with this name, in recording order.
  std::vector<testing::RecordedEvent> events_named(const std::string& name) const {
    std::vector<testing::RecordedEvent> out;
    for (auto& e : sink_->events())
      if (e.name == name) out.push_back(e);
    return out;
  }

  // The table name is pasted into the SQL, so callers pass only fixed table names.
  int count(const std::string& table) {
    return std::stoi(database_.scalar("SELECT COUNT(*) FROM " + table));
  }

  // Waits until the running solve has passed `iteration`.
  void wait_for_iteration(const std::string& id, std::uint64_t iteration) {
    // Polls up to 2000 times at 5 ms intervals, about ten seconds in total. A status that is not
    // found yet simply keeps the loop polling.
    for (int i = 0; i < 2000; ++i) {
      auto status = get_solve_status(session_, id);
      if (status.ok() && status->iteration >= iteration) return;
      std::this_thread::sleep_for(5ms);
    }
    FAIL() << "solve " << id << " never reached iteration " << iteration;
  }

  testing::TempDatabase database_;
  std::shared_ptr<testing::RecordingEventSink> sink_ =
      std::make_shared<testing::RecordingEventSink>();
  // app_'s initializer reads sink_, so sink_ must stay declared above it; members are initialized
  // in declaration order.
  AppHandle app_ = testing::recording_app(sink_);
  SolveSessionState session_;
  std::vector<std::shared_ptr<SolveFlag>> started_flags_;
};

// The first, valid solve writes one row and occupies the slot. Every refused start after it must
// leave that row count at 1 and that solve still reachable.
TEST_F(StartSolve, RefusalsWriteNoRowAndKeepThePreviousSolveInTheSlot) {
  auto first = start(testing::tiny_river_config(10));
  ASSERT_TRUE(first.ok());
  // Waiting first guarantees the first solve's row is in place before it is counted.
  wait_for_workers();
  ASSERT_EQ(count("solves"), 1);

  // name labels a failing case, change mutates a fresh config, and error is the exact message
  // expected.
  struct Case {
    const char* name;
    std::function<void(solver::SolveConfig&)> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"one side without weight",
       [](auto& c) { testing::set_all_weights(c.ranges[domain::kIpRangeSlot], 0.0); },
       "Ranges have 0 combos (OOP: 5, IP: 0). Go to the Ranges tab, select hands, and click 'Sync "
       "to Backend' before solving."},
      {"labels that name no hand",
       [](auto& c) {
         // According to the expected message, none of these labels counts as a combo on either
         // side.
         c.ranges[domain::kOopRangeSlot].combos = {{"XxYy", 1.0}, {"KhKh", 1.0}};
         c.ranges[domain::kIpRangeSlot].combos = {{"Zz11", 1.0}};
       },
       "Ranges have 0 combos (OOP: 0, IP: 0). Go to the Ranges tab, select hands, and click 'Sync "
       "to Backend' before solving."},
      {"every combo of a side blocked by the board",
       [](auto& c) {
         // IP holds only hands with a card of Ks 9d 5c 2h 2s; OOP keeps one real combo.
         c.ranges[domain::kOopRangeSlot].combos = {{"KcKd", 1.0}, {"KdKc", 1.0}, {"AhAh", 1.0}};
         // The expected message counts one OOP combo and none for IP.
         c.ranges[domain::kIpRangeSlot].combos = {{"KsQs", 1.0}, {"9d9c", 1.0}, {"2h3h", 1.0}};
       },
       "Ranges have 0 combos (OOP: 1, IP: 0). Go to the Ranges tab, select hands, and click 'Sync "
       "to Backend' before solving."},
      {"river runouts without turn runouts", [](auto& c) { c.solve_river = true; },
       "solve_river=true requires solve_turn=true (river runouts are layered on top of turn "
       "runouts)."},
      {"a card twice on the board", [](auto& c) { c.spot.board.cards[4] = c.spot.board.cards[0]; },
       "Card Ks appears twice on the spot board"},
      {"a rank out of range", [](auto& c) { c.spot.board.cards[1].rank = 15; },
       "Invalid card on the spot board: rank 15 suit 1 (rank must be 2-14, suit 0-3)"},
  };
  // Each case starts from a fresh 10-iteration config, so earlier mutations never carry over.
  for (const Case& c : cases) {
    solver::SolveConfig config = testing::tiny_river_config(10);
    c.change(config);
    auto refused = start(std::move(config));
    ASSERT_FALSE(refused.ok()) << c.name;
    EXPECT_EQ(refused.error().message, c.error) << c.name;
  }

  // A tree whose root names a child that is not there.
  solver::SolveConfig dangling = testing::tiny_river_config(10);
  // For the malformed trees only the refusal itself is checked, not its text.
  dangling.tree.nodes.erase("root.0");
  EXPECT_FALSE(start(std::move(dangling)).ok());
  // A node reached from two parents.
  solver::SolveConfig shared = testing::tiny_river_config(10);
  // Points root.0's first child at root.1.0, which already has another parent.
  shared.tree.nodes.at("root.0").children.begin()->second = "root.1.0";
  EXPECT_FALSE(start(std::move(shared)).ok());
  // No tree at all.
  solver::SolveConfig empty = testing::tiny_river_config(10);
  empty.tree.nodes.clear();
  EXPECT_FALSE(start(std::move(empty)).ok());

  // After all the refusals there is still one row, and the first solve still answers through the
  // slot.
  EXPECT_EQ(count("solves"), 1);
  EXPECT_TRUE(get_solve_status(session_, first->solve_id).ok());
}

// The bundled flop spot dealt out in full: 221k nodes whose strategy map alone
// would pass SQLite's limit for one value. It is refused from its shape, at
// once, before its tree is built or a row written.
TEST_F(StartSolve, RunoutTreeTooBigToStoreIsRefusedBeforeItIsBuilt) {
  // Reads the example file found under VELTRAXIN_SOURCE_DIR and takes its "config" member.
  std::ifstream in(std::string(VELTRAXIN_SOURCE_DIR) + "/examples/flop_sampled_spot.json");
  std::stringstream text;
  text << in.rdbuf();
  auto config = json::from_value<solver::SolveConfig>(*parse(text.str()).find("config")).value();
  // Clearing max_runout_cards removes the limit on dealt runouts, giving the full-size tree.
  config.max_runout_cards.reset();
  const auto begin = std::chrono::steady_clock::now();
  auto refused = start(std::move(config));
  const auto took = std::chrono::steady_clock::now() - begin;
  ASSERT_FALSE(refused.ok());
  const std::string& message = refused.error().message;
  // rfind at position 0 checks the prefix. Only the fixed pieces are matched, because the MB
  // figures between them are estimates.
  EXPECT_EQ(message.rfind("Solve too large: 221256 nodes, about ", 0), 0u) << message;
  EXPECT_NE(message.find(" MB in memory and "), std::string::npos) << message;
  EXPECT_TRUE(message.ends_with(" MB of results; set max_runout_cards or use fewer bet sizes"))
      << message;
  // Finishing in under a second shows the refusal came from the estimate and not from building the
  // tree.
  EXPECT_LT(took, 1s);
  EXPECT_EQ(count("solves"), 0);
}

TEST_F(StartSolve, IcmContextIsCheckedUnderExperimentalAndDroppedOtherwise) {
  // A context that the experimental variant rejects at start.
  const solver::IcmSolveContext bad{{1000, 2000}, {0.7, 0.3}, 0, 5};
  solver::SolveConfig experimental = testing::tiny_river_config(5);
  experimental.cfr_variant = solver::CfrVariant::Experimental;
  // Under the experimental variant the bad context refuses the start, and no row is written.
  EXPECT_FALSE(start(experimental, std::nullopt, bad).ok());
  EXPECT_EQ(count("solves"), 0);

  // Under the default variant the same context is accepted, and the state reports icm_experimental
  // as false.
  auto dropped = start(testing::tiny_river_config(5), std::nullopt, bad);
  ASSERT_TRUE(dropped.ok());
  EXPECT_FALSE(dropped->state.icm_experimental);
  wait_for_workers();
}

TEST_F(StartSolve, InitialStateRowAndResponse) {
  auto started = start(testing::tiny_river_config(20));
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started->solve_id.size(), 36u);
  EXPECT_EQ(started->state.solve_id, started->solve_id);
  EXPECT_EQ(started->state.iteration, 0u);
  EXPECT_EQ(started->state.max_iterations, 20u);
  EXPECT_EQ(started->state.algorithm, solver::CfrVariant::LinearCFR);
  // The label that goes with the default LinearCFR variant.
  EXPECT_EQ(started->state.exploitability_label, "Conv. proxy (avg regret)");
  wait_for_workers();
  // Without a study id the row is filed under "default".
  EXPECT_EQ(database_.scalar("SELECT study_id FROM solves"), "default");
  // completed_at is filled in and iterations_completed reaches 20 only once the worker has
  // finished, hence the wait above.
  EXPECT_NE(database_.scalar("SELECT completed_at FROM solves"), "NULL");
  EXPECT_EQ(database_.scalar("SELECT iterations_completed FROM solves"), "20");
}

// The tree rebuilt with its runouts is written once: the `solves` row's
// configuration and the library record hold the same text, each as its own
// writer would write it.
TEST_F(StartSolve, RunoutTreeTextIsTheSameInTheSolvesRowAndTheLibrary) {
  // The river config is cut down to a three-card flop, with turn and river runouts enabled, capped
  // by max_runout_cards and seeded so the sampling repeats.
  solver::SolveConfig config = testing::tiny_river_config(3);
  config.spot.board.cards.resize(3);
  config.spot.board.street = domain::Street::Flop;
  config.solve_turn = true;
  config.solve_river = true;
  config.max_runout_cards = 2;
  config.runout_sampling_seed = 4;
  const std::size_t flop_nodes = config.tree.nodes.size();
  ASSERT_TRUE(start(config).ok());
  wait_for_workers();

  const std::string config_json = database_.scalar("SELECT config_json FROM solves");
  const auto stored = json::from_text<solver::SolveConfig>(config_json);
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  // A stored tree larger than the flop tree shows the row holds the tree rebuilt with runouts.
  EXPECT_GT(stored->tree.nodes.size(), flop_nodes);
  // Writing the parsed config back out reproduces the row's text byte for byte.
  EXPECT_EQ(config_json, solver::write_solve_config_json(*stored));
  EXPECT_EQ(database_.scalar("SELECT tree_json FROM solve_library"),
            domain::write_game_tree_json(stored->tree));
}

TEST_F(StartSolve, FinishedSolveEmitsOneCompletionAndIsFoundInTheLibrary) {
  auto started = start(testing::tiny_river_config(60));
  ASSERT_TRUE(started.ok());
  wait_for_workers();

  auto completions = events_named("solve-complete");
  ASSERT_EQ(completions.size(), 1u);
  // For 60 iterations exactly 63 progress events are expected, so any extra or missing one fails
  // here.
  EXPECT_EQ(events_named("solve-progress").size(), 60u + 1u + 2u);
  const json::Value payload = parse(completions[0].payload_json);
  EXPECT_EQ(payload.find("solve_id")->as_string(), started->solve_id);
  EXPECT_FALSE(payload.find("cancelled")->as_bool());
  EXPECT_EQ(payload.find("iteration")->as_u64(), 60u);
  EXPECT_EQ(payload.find("source_kind")->as_string(), "solved_local");
  EXPECT_EQ(payload.find("sync_state")->as_string(), "local_only");
  ASSERT_TRUE(payload.find("library_record_id")->is_string());
  // The fingerprint is 64 characters long.
  EXPECT_EQ(payload.find("exact_fingerprint")->as_string().size(), 64u);
  EXPECT_TRUE(payload.find("strategy")->is_object());
  EXPECT_TRUE(payload.find("equity_realization")->is_object());
  // The payload's members go out in byte order of their keys, nested maps too.
  const json::BufferedValue in_text_order =
      json::parse_buffered(completions[0].payload_json).value();
  std::vector<std::string> keys;
  for (const auto& member : in_text_order.as_object()) keys.push_back(member.key);
  // The expected list is in byte order. It has no "warning" key.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "cancelled", "converged", "elapsed_ms", "equity_realization", "ev",
                      "exact_fingerprint", "exploitability", "exploitability_label",
                      "extended_quality", "family_fingerprint", "icm_experimental",
                      "is_true_exploitability", "iteration", "library_record_id", "max_iterations",
                      "solve_id", "source_kind", "strategy", "sync_state"}));
  std::vector<std::string> realization_keys;
  for (const auto& member : in_text_order.find("equity_realization")->as_object())
    realization_keys.push_back(member.key);
  // For the nested map only the sorted order of its keys is checked, not its contents.
  EXPECT_TRUE(std::is_sorted(realization_keys.begin(), realization_keys.end()));
  EXPECT_EQ(count("solve_library"), 1);

  // The shared status shows the final graded state, and a late cancel leaves it.
  auto status = get_solve_status(session_, started->solve_id);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->iteration, 60u);
  EXPECT_NE(status->extended_quality, solver::ExtendedQuality::Unverified);
  EXPECT_TRUE(status->equity_realization.has_value());
  // Cancelling after completion succeeds but reports cancelled as false.
  auto cancelled = cancel_solve(session_, started->solve_id);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_FALSE(cancelled->cancelled);
}

// Two runs of an identical spot keep two solves rows but share one library record.
TEST_F(StartSolve, SameSpotTwiceKeepsOneLibraryRecord) {
  auto first = start(testing::tiny_river_config(50));
  ASSERT_TRUE(first.ok());
  wait_for_workers();
  auto second = start(testing::tiny_river_config(50));
  ASSERT_TRUE(second.ok());
  wait_for_workers();

  const auto completions = events_named("solve-complete");
  ASSERT_EQ(completions.size(), 2u);
  const json::Value a = parse(completions[0].payload_json);
  const json::Value b = parse(completions[1].payload_json);
  EXPECT_EQ(a.find("library_record_id")->as_string(), b.find("library_record_id")->as_string());
  EXPECT_EQ(count("solve_library"), 1);
  EXPECT_EQ(count("solves"), 2);

  // The page finds the spot again by its spot, tree and ranges.
  const solver::SolveConfig spot = testing::tiny_river_config(50);
  // Looks up the record by spot, tree and both ranges. The exact match must carry the id and
  // fingerprint from the first completion, with no related records.
  auto found =
      lookup_local_solve(database_.db(), spot.spot, spot.tree, spot.ranges[domain::kOopRangeSlot],
                         spot.ranges[domain::kIpRangeSlot]);
  ASSERT_TRUE(found.ok()) << found.error().message;
  ASSERT_TRUE(found->exact.has_value());
  EXPECT_EQ(found->exact->id, a.find("library_record_id")->as_string());
  EXPECT_EQ(found->exact_fingerprint, a.find("exact_fingerprint")->as_string());
  EXPECT_TRUE(found->related.empty());
}

// The study row has to exist before the solve starts, so that completion has metadata to refresh.
TEST_F(StartSolve, FinishedSolveOfAStudyRefreshesTheStudysSolveMetadata) {
  persistence::Study study;
  study.id = "study-1";
  study.name = "river study";
  study.created_at = study.updated_at = now_utc();
  ASSERT_TRUE(persistence::insert_study_row(database_.db(), study).ok());

  auto started = start(testing::tiny_river_config(50), std::string("study-1"));
  ASSERT_TRUE(started.ok());
  wait_for_workers();
  EXPECT_EQ(database_.scalar("SELECT study_id FROM solves"), "study-1");

  const json::Value payload = parse(events_named("solve-complete").at(0).payload_json);
  auto stored = persistence::load_study(database_.db(), "study-1");
  ASSERT_TRUE(stored.ok() && stored->has_value());
  const persistence::Study& refreshed = **stored;
  EXPECT_TRUE(refreshed.is_solved);
  ASSERT_TRUE(refreshed.solve_metadata.has_value());
  EXPECT_EQ(refreshed.solve_metadata->solve_id, started->solve_id);
  EXPECT_EQ(refreshed.solve_metadata->library_record_id,
            std::optional<std::string>(payload.find("library_record_id")->as_string()));
  EXPECT_EQ(refreshed.solve_metadata->iterations_completed, 50u);
  // The 5 matches the OOP combo count of tiny_river_config, also seen in the first refusal
  // message.
  EXPECT_EQ(refreshed.solve_metadata->oop_combo_count, 5u);
}

TEST_F(StartSolve, AWorkerWhoseEngineBreaksStoresTheErrorAndStillCompletesOnce) {
  // A tree the engine cannot lay out (a node reached from two parents),
  // handed straight to the worker as if it had slipped past the checks.
  solver::SolveConfig config = testing::tiny_river_config(20);
  config.tree.nodes.at("root.0").children.begin()->second = "root.1.0";
  solver::SolveState state;
  state.solve_id = "broken";
  state.max_iterations = 20;
  auto status = std::make_shared<SharedSolveStatus>(SolveStatusRecord{state, false});
  // Writes the row that start_solve would have written, so the worker updates it instead of
  // creating it.
  ASSERT_TRUE(
      persistence::insert_solve_row(database_.db(), "broken", "default", state, config).ok());

  // The checks below read the results right after this call returns, with no wait on the pool.
  solve_worker_main(worker_input(state, std::make_shared<const solver::SolveConfig>(config), status,
                                 database_.handle()));

  const auto completions = events_named("solve-complete");
  ASSERT_EQ(completions.size(), 1u);
  // An engine failure stores no library record, yet it still sends exactly one completion.
  EXPECT_TRUE(parse(completions[0].payload_json).find("library_record_id")->is_null());
  EXPECT_EQ(count("solve_library"), 0);
  EXPECT_NE(database_.scalar("SELECT completed_at FROM solves"), "NULL");
  // The row's state carries a non-empty "error" string.
  EXPECT_NE(database_.scalar("SELECT state_json FROM solves").find("\"error\":\""),
            std::string::npos);
  auto final_status = status->lock();
  ASSERT_TRUE(final_status);
  EXPECT_TRUE((*final_status)->finished);
  EXPECT_TRUE((*final_status)->state.error.has_value());
  EXPECT_EQ((*final_status)->state.extended_quality, solver::ExtendedQuality::Unverified);
}

TEST_F(StartSolve, PauseResumeAndCancelReachTheRunningSolve) {
  // With 100,000,000 iterations the solve keeps running until it is cancelled.
  auto started = start(testing::tiny_river_config(100'000'000));
  ASSERT_TRUE(started.ok());
  const std::string id = started->solve_id;
  wait_for_iteration(id, 3);

  ASSERT_TRUE(pause_solve(session_, id).ok());
  std::this_thread::sleep_for(250ms);  // lets the iteration in flight finish
  const std::uint64_t paused_at = get_solve_status(session_, id)->iteration;
  const std::size_t events_at_pause = sink_->events().size();
  std::this_thread::sleep_for(300ms);
  // Over 300 ms of pause, neither the iteration count nor the event count moves.
  EXPECT_EQ(get_solve_status(session_, id)->iteration, paused_at);
  EXPECT_EQ(sink_->events().size(), events_at_pause);  // nothing is emitted while paused

  ASSERT_TRUE(resume_solve(session_, id).ok());
  // After resume, the solve has to get at least five iterations past where it paused.
  wait_for_iteration(id, paused_at + 5);

  auto cancelled = cancel_solve(session_, id);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled->cancelled);
  wait_for_workers();

  const auto completions = events_named("solve-complete");
  ASSERT_EQ(completions.size(), 1u);
  const json::Value payload = parse(completions[0].payload_json);
  EXPECT_TRUE(payload.find("cancelled")->as_bool());
  // A cancelled solve gets no library record and no fingerprint, but its row is still marked
  // completed.
  EXPECT_TRUE(payload.find("library_record_id")->is_null());
  EXPECT_TRUE(payload.find("exact_fingerprint")->is_null());
  EXPECT_EQ(payload.find("source_kind")->as_string(), "solved_local");
  EXPECT_EQ(count("solve_library"), 0);
  EXPECT_NE(database_.scalar("SELECT completed_at FROM solves"), "NULL");
}

// A cancel sent while paused lets the loop run exactly one more iteration, paused_at + 1, before
// it stops. The logs show the pause, the resume and the cancel at that iteration.
TEST_F(StartSolve, CancelWhilePausedRunsOneMoreIterationThenStops) {
  log::Capture logs;
  auto started = start(testing::tiny_river_config(100'000'000));
  ASSERT_TRUE(started.ok());
  const std::string id = started->solve_id;
  wait_for_iteration(id, 2);
  ASSERT_TRUE(pause_solve(session_, id).ok());
  std::this_thread::sleep_for(250ms);
  const std::uint64_t paused_at = get_solve_status(session_, id)->iteration;
  ASSERT_TRUE(cancel_solve(session_, id).ok());
  wait_for_workers();

  const json::Value payload = parse(events_named("solve-complete").at(0).payload_json);
  EXPECT_TRUE(payload.find("cancelled")->as_bool());
  EXPECT_EQ(payload.find("iteration")->as_u64(), paused_at + 1);
  EXPECT_TRUE(logs.contains(log::Level::Info, "Solve paused"));
  EXPECT_TRUE(logs.contains(log::Level::Info, "Solve resumed"));
  EXPECT_TRUE(logs.contains(log::Level::Info,
                            "Solve cancelled at iteration " + std::to_string(paused_at + 1)));
}

// Starting a second solve replaces the first in the slot. The first can then only be stopped by
// the cancel that replacement raised.
TEST_F(StartSolve, ANewerSolveCancelsTheOlderWhichStillStoresItsRowAndCompletesOnce) {
  auto old_solve = start(testing::tiny_river_config(100'000'000));
  ASSERT_TRUE(old_solve.ok());
  wait_for_iteration(old_solve->solve_id, 1);
  auto new_solve = start(testing::tiny_river_config(10));
  ASSERT_TRUE(new_solve.ok());
  EXPECT_NE(new_solve->solve_id, old_solve->solve_id);
  EXPECT_EQ(pause_solve(session_, old_solve->solve_id).error().message,
            "Solve not found or not running");

  // Out of reach of every command, the older solve must end by itself.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Waits up to 10 s for the pool to empty. A pool still running after that means the old solve
  // never saw its cancel.
  while (app_.workers()->running() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(app_.workers()->running(), 0u) << "the replaced solve was never stopped";

  std::map<std::string, json::Value> completions;
  for (const auto& event : events_named("solve-complete")) {
    json::Value payload = parse(event.payload_json);
    const std::string id = payload.find("solve_id")->as_string();
    // emplace returns false for an id already seen, which marks a second completion for the same
    // solve.
    EXPECT_TRUE(completions.emplace(id, std::move(payload)).second) << "second completion " << id;
  }
  ASSERT_EQ(completions.size(), 2u);
  EXPECT_TRUE(completions.at(old_solve->solve_id).find("cancelled")->as_bool());
  EXPECT_FALSE(completions.at(new_solve->solve_id).find("cancelled")->as_bool());
  EXPECT_EQ(completions.at(new_solve->solve_id).find("iteration")->as_u64(), 10u);
  // The old solve's row is completed, and its state records the cancel.
  EXPECT_NE(database_.scalar("SELECT completed_at FROM solves WHERE id = '" +
                             old_solve->solve_id + "'"),
            "NULL");
  EXPECT_NE(database_.scalar("SELECT state_json FROM solves WHERE id = '" + old_solve->solve_id +
                             "'")
                .find("\"cancelled\":true"),
            std::string::npos);
}

// How many "Failed to persist solve …" records were logged at `level`.
int persist_failures_at(const log::Capture& logs, log::Level level) {
  int n = 0;
  for (const auto& record : logs.records()) {
    // rfind at position 0 is a prefix test.
    n += record.level == level && record.message.rfind("Failed to persist solve", 0) == 0;
  }
  return n;
}

TEST_F(StartSolve, StoreFailuresAreLoggedAndTheCompletionStillComesOnce) {
  // A database that never opened answers every operation with an error.
  auto closed = std::make_shared<persistence::Database>();
  log::Capture logs;
  // Passes the unopened database instead of database_.handle().
  auto started = start_solve(testing::tiny_river_config(5), std::nullopt, std::nullopt,
                             std::nullopt, app_, session_, closed);
  ASSERT_TRUE(started.ok());
  wait_for_workers();
  EXPECT_TRUE(logs.contains(
      log::Level::Warn,
      "Failed to persist solve record (this is OK for first run): Database not initialized"));
  EXPECT_TRUE(
      logs.contains(log::Level::Warn, "Failed to persist solve result: Database not initialized"));
  EXPECT_TRUE(logs.contains(log::Level::Warn,
                            "Failed to persist solve library record: Database not initialized"));
  // Every persistence failure is logged at warn level, none at error.
  EXPECT_EQ(persist_failures_at(logs, log::Level::Error), 0);
  const auto completions = events_named("solve-complete");
  ASSERT_EQ(completions.size(), 1u);
  const json::Value payload = parse(completions[0].payload_json);
  EXPECT_TRUE(payload.find("library_record_id")->is_null());
  EXPECT_EQ(payload.find("sync_state")->as_string(), "local_only");
  // The status warning names the error that kept the result from being saved.
  EXPECT_EQ(get_solve_status(session_, started->solve_id)->warning,
            std::optional<std::string>("Result not saved: Database not initialized"));
}

TEST_F(StartSolve, AResultThatCannotBeSavedSaysSoInItsFinalState) {
  struct Case {
    std::string name;
    std::string setup_sql;                // makes some writes fail
    std::optional<std::string> warning;   // the runout warning the solve starts with
    std::string expected_warning;
    bool row_holds_warning;
    bool library_stored;
  };
  // query_only blocks every write. The full_disk trigger fails only the library insert. The
  // refuse_row trigger fails only the update of the solves row.
  const std::vector<Case> cases = {
      {"read-only database", "PRAGMA query_only = ON", std::nullopt,
       "Result not saved: attempt to write a readonly database", false, false},
      {"full disk at the library save",
       "CREATE TRIGGER full_disk BEFORE INSERT ON solve_library BEGIN "
       "SELECT RAISE(ABORT, 'database or disk is full'); END",
       std::string("Sampled 8 of 44 river cards"),
       "Sampled 8 of 44 river cards; Result not saved: database or disk is full", true, false},
      // The library keeps the result: the warning names what is missing.
      {"row refused", "CREATE TRIGGER refuse_row BEFORE UPDATE ON solves BEGIN "
       "SELECT RAISE(ABORT, 'row refused'); END",
       std::nullopt, "Result not saved: solves row: row refused", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own database, but the event sink is the fixture's, so events from earlier
    // cases stay in it.
    testing::TempDatabase database;
    solver::SolveConfig config = testing::tiny_river_config(20);
    solver::SolveState state;
    state.solve_id = "r";
    state.max_iterations = 20;
    state.warning = c.warning;
    ASSERT_TRUE(persistence::insert_solve_row(database.db(), "r", "default", state, config).ok());
    // The failure is set up after the insert, so the initial row exists in every case.
    database.exec(c.setup_sql);
    auto status = std::make_shared<SharedSolveStatus>(SolveStatusRecord{state, false});
    log::Capture logs;

    solve_worker_main(worker_input(state, std::make_shared<const solver::SolveConfig>(config),
                                   status, database.handle()));

    auto final_status = status->lock();
    ASSERT_TRUE(final_status);
    EXPECT_EQ((*final_status)->state.warning, std::optional<std::string>(c.expected_warning));
    EXPECT_FALSE(logs.records().empty());
    EXPECT_GT(persist_failures_at(logs, log::Level::Warn), 0);
    EXPECT_EQ(persist_failures_at(logs, log::Level::Error), 0);
    EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM solve_library"),
              c.library_stored ? "1" : "0");
    const std::string row_state = database.scalar("SELECT state_json FROM solves");
    // The warning reaches the row only when the row update itself succeeds, as in the full disk
    // case.
    EXPECT_EQ(row_state.find(c.expected_warning) != std::string::npos, c.row_holds_warning)
        << row_state;
    // The page's payload keeps its keys: the outcome travels in the state.
    const auto completions = events_named("solve-complete");
    ASSERT_FALSE(completions.empty());
    // The last completion is this case's, because the sink keeps the events of earlier cases.
    const json::Value payload = parse(completions.back().payload_json);
    // The payload has no warning key; find returns nullptr.
    EXPECT_EQ(payload.find("warning"), nullptr);
    EXPECT_EQ(payload.find("library_record_id")->is_null(), !c.library_stored);
  }
}

// A row start_solve could not write (another process held the file) is
// written whole when the run ends, so that it stands beside the library
// record.
TEST_F(StartSolve, ARowTheStartCouldNotWriteIsWrittenWithTheResult) {
  // No row is inserted. The row_insert_failure passed below is what the worker sees as
  // start_solve's failed write.
  testing::TempDatabase database;
  solver::SolveConfig config = testing::tiny_river_config(20);
  solver::SolveState state;
  state.solve_id = "r";
  state.max_iterations = 20;
  auto status = std::make_shared<SharedSolveStatus>(SolveStatusRecord{state, false});

  solve_worker_main(worker_input(state, std::make_shared<const solver::SolveConfig>(config), status,
                                 database.handle(), std::string("database is locked")));

  auto final_status = status->lock();
  ASSERT_TRUE(final_status);
  EXPECT_EQ((*final_status)->state.warning, std::nullopt);
  // The joined columns check the study id "default", an iteration count equal to the final state,
  // and a set completed_at ("1").
  EXPECT_EQ(database.scalar("SELECT study_id || ' ' || iterations_completed || ' ' || "
                            "(completed_at IS NOT NULL) FROM solves WHERE id = 'r'"),
            "default " + std::to_string((*final_status)->state.iteration) + " 1");
  // The row's configuration is the writer's own text for the config.
  EXPECT_EQ(database.scalar("SELECT config_json FROM solves WHERE id = 'r'"),
            solver::write_solve_config_json(config));
  EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM solve_library"), "1");
}

// The row's first try gives up while the library record is saved; the second
// try, once the record stands, writes it. A save that got through in the end
// is no failure: only the try that will be repeated is noted, below warn.
TEST_F(StartSolve, ARowSavedOnItsSecondTryLogsNoFailure) {
  testing::TempDatabase database;
  solver::SolveConfig config = testing::tiny_river_config(20);
  solver::SolveState state;
  state.solve_id = "r";
  state.max_iterations = 20;
  ASSERT_TRUE(persistence::insert_solve_row(database.db(), "r", "default", state, config).ok());
  // The update fails with "database is locked" while solve_library is empty, so only a try made
  // after the library save can succeed.
  database.exec(
      "CREATE TRIGGER row_waits BEFORE UPDATE ON solves "
      "WHEN NOT EXISTS (SELECT 1 FROM solve_library) BEGIN "
      "SELECT RAISE(ABORT, 'database is locked'); END");
  auto status = std::make_shared<SharedSolveStatus>(SolveStatusRecord{state, false});
  log::Capture logs;

  solve_worker_main(worker_input(state, std::make_shared<const solver::SolveConfig>(config), status,
                                 database.handle()));

  auto final_status = status->lock();
  ASSERT_TRUE(final_status);
  EXPECT_EQ((*final_status)->state.warning, std::nullopt);
  EXPECT_EQ(database.scalar("SELECT iterations_completed FROM solves WHERE id = 'r'"),
            std::to_string((*final_status)->state.iteration));
  EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM solve_library"), "1");
  // The failed first try is logged at info only.
  EXPECT_TRUE(logs.contains(log::Level::Info,
                            "Solve result not saved yet, trying again: database is locked"));
  // Neither error nor warn carries a persistence failure, because the row was saved in the end.
  for (log::Level level : {log::Level::Error, log::Level::Warn}) {
    EXPECT_EQ(persist_failures_at(logs, level), 0) << log::level_name(level);
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// The fingerprint thread that cannot be created (no room left for its stack)
// fails the solve with its reason, instead of ending the process.
TEST_F(StartSolve, AThreadThatCannotBeCreatedFailsTheSolve) {
  // The child starts afresh: a forked one inherits the stacks that threads
  // of earlier tests left in the C library's cache, and takes one of those
  // without mapping anything.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The previous style is saved above and put back after the check.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDatabase database;
  auto config = std::make_shared<const solver::SolveConfig>(testing::tiny_river_config(20));
  solver::SolveState state;
  state.solve_id = "r";
  state.max_iterations = 20;
  ASSERT_TRUE(persistence::insert_solve_row(database.db(), "r", "default", state, *config).ok());
  auto status = std::make_shared<SharedSolveStatus>(SolveStatusRecord{state, false});
  auto starved_solve = [&] {
    // Preparation runs before the limit is lowered, so only the thread creation is starved.
    PreparedSolve prepared = prepare_solve(config, std::nullopt);
    // Less room than one thread stack.
    const rlim_t limit = testing::mapped_bytes() + (4u << 20);
    const rlimit address_space{limit, limit};
    // Exit code 2 marks a limit that could not be set; EXPECT_EXIT accepts only 0.
    if (::setrlimit(RLIMIT_AS, &address_space) != 0) std::_Exit(2);
    solve_worker_main(worker_input(state, config, status, database.handle()), std::move(prepared));
    auto final_status = status->lock();
    // Success means the state holds an error and not a single iteration ran.
    const bool failed = final_status && (*final_status)->state.error.has_value() &&
                        (*final_status)->state.iteration == 0;
    std::_Exit(failed ? 0 : 1);
  };
  // The empty pattern accepts any output on stderr; only the exit code decides.
  EXPECT_EXIT(starved_solve(), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}
#endif

}  // namespace
}  // namespace veltraxin::commands
