/*
 * Runs run_solve_job on the tiny river fixture and checks three things: the progress events it
 * writes to a recording sink, the state it returns, and the shared status it updates. run_job
 * builds the state, the handles and a SharedSolveStatus, runs the job to completion and collects
 * the recorded events, so each test only picks a config and, optionally, a sink. Event counts
 * follow one pattern: one event per iteration, one extra at each metric step, and two extraction
 * events at the end.
 */
#include "commands/solve_run.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <regex>

#include "core/log.h"
#include "json/text_reader.h"
#include "json/value.h"
#include "support/recording_events.h"
#include "support/solve_fixture.h"

namespace veltraxin::commands {
namespace {

using testing::RecordedEvent;

// The top-level keys of a flat payload, in the order they were written.
std::vector<std::string> keys_in_text_order(const std::string& text) {
  // Any lowercase-and-underscore name followed by a colon counts, so the list equals the top-level
  // keys only for a flat payload whose string values never look like keys.
  std::vector<std::string> keys;
  static const std::regex key(R"re("([a-z_]+)":)re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator();
       ++it) {
    keys.push_back((*it)[1]);
  }
  return keys;
}

// value() assumes the text parses, and the tests feed it only payloads the job itself wrote.
json::Value parse(const std::string& text) {
  return json::parse(text).value();
}

struct JobRun {
  SolveRunResult result;
  std::vector<RecordedEvent> events;
  std::shared_ptr<SharedSolveStatus> status;
};

// A page the run cannot reach for want of memory: writing its `failing`th
// event fails as an allocation does, and every event before it is kept.
class SinkOutOfMemoryAt : public testing::RecordingEventSink {
 public:
  explicit SinkOutOfMemoryAt(std::size_t failing) : failing_(failing) {}
  // The counter rises before the check, so with failing set to 3 the first two events are recorded
  // and the third throws std::bad_alloc before reaching the base sink.
  Status emit(std::string_view event, std::string_view payload_json) override {
    if (++emitted_ == failing_) throw std::bad_alloc();
    return RecordingEventSink::emit(event, payload_json);
  }

 private:
  std::size_t failing_;
  std::size_t emitted_ = 0;
};

// Starts from a fresh state with id s whose max_iterations mirrors the config, and with both
// SolveFlag handles false. Returning the status lets tests inspect what the job published there.
JobRun run_job(solver::SolveConfig config, std::shared_ptr<testing::RecordingEventSink> sink =
                                               std::make_shared<testing::RecordingEventSink>()) {
  solver::SolveState state;
  state.solve_id = "s";
  state.max_iterations = config.max_iterations;
  auto status = std::make_shared<SharedSolveStatus>(SolveStatusRecord{state, false});
  SolveRunHandles handles{"s", testing::recording_app(sink), std::make_shared<SolveFlag>(false),
                          std::make_shared<SolveFlag>(false), status};
  SolveRunResult result = run_solve_job(std::move(config), state, handles, std::nullopt);
  return JobRun{std::move(result), sink->events(), status};
}

TEST(SolveRunJob, EmitsOneEventPerIterationTwoAtEachMetricStepAndTwoExtractions) {
  JobRun r = run_job(testing::tiny_river_config(100));
  // That is 100 iteration events, one extra at each of the metric steps at 50 and 100, then the
  // strategy and EV extraction events.
  ASSERT_EQ(r.events.size(), 100u + 2u + 2u);
  std::vector<std::string> phases;
  for (const RecordedEvent& e : r.events) {
    EXPECT_EQ(e.name, "solve-progress");
    phases.push_back(parse(e.payload_json).find("phase")->as_string());
  }
  // Iteration 50: first the old metric under "computing_exploitability",
  // then the new one under "solving".
  EXPECT_EQ(phases[48], "solving");
  EXPECT_EQ(phases[49], "computing_exploitability");
  EXPECT_EQ(phases[50], "solving");
  EXPECT_TRUE(parse(r.events[49].payload_json).find("exploitability")->is_null());
  EXPECT_TRUE(parse(r.events[50].payload_json).find("exploitability")->is_number());
  EXPECT_EQ(parse(r.events[50].payload_json).find("iteration")->as_u64(), 50u);
  // Indices 100 and 101 repeat that pattern for iteration 100, and the two extraction events
  // follow.
  EXPECT_EQ(phases[100], "computing_exploitability");
  EXPECT_EQ(phases[101], "solving");
  EXPECT_EQ(phases[102], "extracting_strategy");
  EXPECT_EQ(phases[103], "extracting_ev");
  EXPECT_EQ(r.result.state.iteration, 100u);
  EXPECT_FALSE(solver::parse_strategy_map_json(*r.result.maps.strategy).value().data.empty());
  EXPECT_TRUE(solver::parse_ev_map_json(*r.result.maps.ev).ok());
}

TEST(SolveRunJob, ProgressPayloadHasItsThirteenKeysInByteOrder) {
  JobRun r = run_job(testing::tiny_river_config(1));
  ASSERT_FALSE(r.events.empty());
  // These are in alphabetical order, and every event's text order must match it exactly.
  const std::vector<std::string> expected{"cancelled",        "converged",
                                          "elapsed_ms",       "error",
                                          "exploitability",   "exploitability_label",
                                          "icm_experimental", "is_true_exploitability",
                                          "iteration",        "max_iterations",
                                          "paused",           "phase",
                                          "solve_id"};
  for (const RecordedEvent& e : r.events) EXPECT_EQ(keys_in_text_order(e.payload_json), expected);
  const json::Value first = parse(r.events[0].payload_json);
  EXPECT_TRUE(first.find("error")->is_null());
  EXPECT_FALSE(first.find("paused")->as_bool());
  EXPECT_EQ(first.find("solve_id")->as_string(), "s");
  // This is the label reported while no true exploitability has been measured, as the 49-iteration
  // test also shows.
  EXPECT_EQ(first.find("exploitability_label")->as_string(), "Conv. proxy (avg regret)");
}

TEST(SolveRunJob, ZeroIterationsStillExtractsAndGradesUnverified) {
  log::Capture logs;
  JobRun r = run_job(testing::tiny_river_config(0));
  // With no iterations, only the two extraction events remain.
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(parse(r.events[0].payload_json).find("phase")->as_string(), "extracting_strategy");
  EXPECT_EQ(parse(r.events[1].payload_json).find("phase")->as_string(), "extracting_ev");
  EXPECT_EQ(r.result.state.iteration, 0u);
  EXPECT_EQ(r.result.state.extended_quality, solver::ExtendedQuality::Unverified);
  // The profile header is logged even for an empty run, but no line reports an average iteration
  // time.
  EXPECT_TRUE(logs.contains(log::Level::Info, "========== SOLVE PROFILE =========="));
  for (const auto& record : logs.records()) {
    EXPECT_EQ(record.message.find("Avg iter time"), std::string::npos) << record.message;
  }
}

TEST(SolveRunJob, FortyNineIterationsNeverMeasure) {
  JobRun r = run_job(testing::tiny_river_config(49));
  EXPECT_FALSE(r.result.state.exploitability.has_value());
  EXPECT_FALSE(r.result.state.is_true_exploitability);
  EXPECT_EQ(r.result.state.exploitability_label, "Conv. proxy (avg regret)");
  // Forty-nine iteration events plus the two extractions, with no metric event since no metric
  // step was reached.
  EXPECT_EQ(r.events.size(), 49u + 2u);
}

TEST(SolveRunJob, ConvergedRunStopsAtTheMetricStepAndReportsItInTheExtractionEvents) {
  solver::SolveConfig config = testing::tiny_river_config(5000);
  config.convergence_threshold = 1e9;  // any true exploitability is below it
  log::Capture logs;
  JobRun r = run_job(std::move(config));
  ASSERT_TRUE(r.result.state.converged);
  // Convergence shows up only at metric steps, so the stopping iteration is a multiple of
  // kMetricEvery.
  EXPECT_EQ(r.result.state.iteration % kMetricEvery, 0u);
  EXPECT_TRUE(r.result.state.is_true_exploitability);
  // The last two events are the extractions, and both carry the converged flag.
  EXPECT_TRUE(parse(r.events[r.events.size() - 2].payload_json).find("converged")->as_bool());
  EXPECT_TRUE(parse(r.events.back().payload_json).find("converged")->as_bool());
  EXPECT_TRUE(logs.contains(
      log::Level::Info,
      "Solve converged after " + std::to_string(r.result.state.iteration) + " iterations"));
  EXPECT_EQ(r.result.state.extended_quality, solver::ExtendedQuality::HighPrecision);
}

TEST(SolveRunJob, RecordsTheConfigurationItRanWithSoTheGradeSeesIt) {
  solver::SolveConfig config = testing::tiny_river_config(50);
  config.cfr_variant = solver::CfrVariant::DCFR;
  config.dcfr_profile = solver::DcfrProfile::Standard;
  config.runout_sampling_seed = 9;
  JobRun dcfr = run_job(config);
  EXPECT_EQ(dcfr.result.state.algorithm, solver::CfrVariant::DCFR);
  // The Standard DCFR profile shows up in the state as alpha 1.5 and gamma 2.0.
  EXPECT_DOUBLE_EQ(dcfr.result.state.dcfr_alpha, 1.5);
  EXPECT_DOUBLE_EQ(dcfr.result.state.dcfr_gamma, 2.0);
  EXPECT_EQ(dcfr.result.state.runout_seed, std::optional<std::uint64_t>(9));
  EXPECT_GT(dcfr.result.state.tree_size, 0u);

  // An Experimental run is graded Experimental even when it converged.
  config.cfr_variant = solver::CfrVariant::Experimental;
  // The same config is reused, so the seed and DCFR profile stay set while the variant and limits
  // change.
  config.convergence_threshold = 1e9;
  config.max_iterations = 5000;
  JobRun experimental = run_job(config);
  EXPECT_TRUE(experimental.result.state.converged);
  EXPECT_EQ(experimental.result.state.extended_quality, solver::ExtendedQuality::Experimental);
}

TEST(SolveRunJob, ARunThatRunsOutOfMemorySaysSoInWordsAndBuildsNoMaps) {
  struct Case {
    const char* name;
    std::uint64_t iterations;
    std::size_t failing_event;
    std::uint64_t iterations_done;
  };
  const std::vector<Case> cases = {
      {"while iterating", 100, 3, 3},
      {"while extracting the strategy", 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRun r = run_job(testing::tiny_river_config(c.iterations),
                       std::make_shared<SinkOutOfMemoryAt>(c.failing_event));
    EXPECT_EQ(r.result.state.error, std::optional<std::string>("not enough memory"));
    EXPECT_EQ(r.result.state.iteration, c.iterations_done);
    EXPECT_EQ(r.events.size(), c.failing_event - 1);
    // The maps are still present but parse to empty data, so a failed run yields an empty strategy
    // rather than a missing map.
    EXPECT_TRUE(solver::parse_strategy_map_json(*r.result.maps.strategy).value().data.empty());
    EXPECT_TRUE(solver::parse_ev_map_json(*r.result.maps.ev).value().data.empty());
    EXPECT_EQ(r.result.state.extended_quality, solver::ExtendedQuality::Unverified);
  }
}

TEST(SolveRunJob, SharedStatusFollowsTheIterations) {
  JobRun r = run_job(testing::tiny_river_config(60));
  auto status = r.status->lock();
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)->state.iteration, 60u);
  // Sixty iterations pass the metric step at 50, so the shared state already holds a measured
  // exploitability.
  EXPECT_TRUE((*status)->state.exploitability.has_value());
  EXPECT_FALSE((*status)->finished);  // the worker marks the end, not the job
}

}  // namespace
}  // namespace veltraxin::commands
