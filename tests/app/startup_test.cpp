/*
 * Tests start_up and setup_app, which run every step through a StartupHooks record of replaceable
 * functions: migrations, settings reads, hand reparse, summary scan, watcher start and the
 * environment lookup of the base URL. quiet_hooks gives a baseline where each of these succeeds
 * with nothing to do, and each case overrides one or two hooks with lambdas that read the case.
 * log::Capture collects records while it lives, and startup_records reduces them to level and
 * message pairs for whole-list comparison. start_up returns the SharedState that setup_app then
 * takes.
 */
#include "app/startup.h"

#include "core/log.h"
#include "support/recording_events.h"

#include <gtest/gtest.h>

#include <map>

namespace veltraxin::app {
namespace {

using log::Level;

struct Logged {
  Level level;
  std::string message;
  // The defaulted equality lets whole vectors of records be compared with EXPECT_EQ, and
  // operator<< below prints a mismatch readably.
  bool operator==(const Logged&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Logged& r) {
  return os << log::level_name(r.level) << " " << r.message;
}

// The records of start-up itself: target exactly "veltraxin_lib".
std::vector<Logged> startup_records(const log::Capture& capture) {
  // Records from other targets are dropped, so log lines from the hooks or libraries never upset
  // the expected lists.
  std::vector<Logged> out;
  for (const auto& r : capture.records()) {
    if (r.target == "veltraxin_lib") out.push_back({r.level, r.message});
  }
  return out;
}

// Hooks for a healthy database with nothing to do; tests change one piece.
StartupHooks quiet_hooks() {
  // Starting from default_startup_hooks keeps every hook not overridden here at its default.
  StartupHooks hooks = default_startup_hooks();
  hooks.run_migrations = [](const DatabasePtr&) -> Status { return {}; };
  hooks.get_bool_setting = [](const DatabasePtr&, std::string_view) -> Result<bool> {
    return false;
  };
  hooks.get_string_list_setting = [](const DatabasePtr&,
                                     std::string_view) -> Result<std::vector<std::string>> {
    return std::vector<std::string>{};
  };
  hooks.plexon_url_environment = [] { return std::optional<std::string>{}; };
  return hooks;
}

TEST(StartUp, LogsItsStepsInOrderWithLevelsAndTarget) {
  struct Case {
    std::string name;
    Status migrations;
    Result<ReparseCounts> reparse;
    std::uint64_t prize_pools;
    std::vector<Logged> expected;
  };
  // Reparse is logged only when some hands were refreshed: 3 refreshed and 1 failed is logged, 0
  // refreshed and 4 failed is not. The summary scan is logged only for a non-zero count, and
  // failures log at Error with their own text after a fixed prefix.
  std::vector<Case> cases{
      {"all quiet", Status{}, ReparseCounts{}, 0, {{Level::Info, "Veltraxin core initializing"}}},
      {"database that could not be opened",
       make_error("Database not initialized"),
       make_error("Database not initialized"),
       0,
       {{Level::Info, "Veltraxin core initializing"},
        {Level::Error, "Failed to run database migrations: Database not initialized"},
        {Level::Error, "startup hand reparse failed: Database not initialized"}}},
      {"hands refreshed and prize pools written",
       Status{},
       ReparseCounts{3, 1},
       2,
       {{Level::Info, "Veltraxin core initializing"},
        {Level::Info, "startup hand reparse: 3 hand(s) refreshed, 1 failed"},
        {Level::Info, "startup summary scan: 2 tournament prize pool(s) upserted"}}},
      {"nothing refreshed but some hands failed",
       Status{},
       ReparseCounts{0, 4},
       0,
       {{Level::Info, "Veltraxin core initializing"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartupHooks hooks = quiet_hooks();
    // The lambdas capture c by reference, which holds because start_up runs and returns within the
    // same iteration.
    hooks.run_migrations = [&](const DatabasePtr&) { return c.migrations; };
    hooks.reparse_hands = [&](const DatabasePtr&) { return c.reparse; };
    hooks.scan_tournament_summaries = [&](const DatabasePtr&) { return c.prize_pools; };
    log::Capture capture;
    // Even when migrations and reparse fail, start_up still gives a watcher and a base URL, which
    // the two checks below require.
    SharedState state = start_up(hooks);
    EXPECT_EQ(startup_records(capture), c.expected);
    EXPECT_NE(state.watcher, nullptr);
    EXPECT_NE(state.plexon_url, nullptr);
  }
}

TEST(StartUp, PlexonUrlComesFromTheEnvironmentWithoutTrailingSlashes) {
  std::string fallback(commands::kDefaultPlexonUrl);
  // Trailing slashes are stripped. A value that is unset, empty, only slashes or not valid UTF-8
  // falls back to kDefaultPlexonUrl.
  std::vector<std::pair<std::optional<std::string>, std::string>> cases{
      {std::nullopt, fallback},
      {"https://plexon.example", "https://plexon.example"},
      {"https://plexon.example///", "https://plexon.example"},
      {"https://plexon.example/app/", "https://plexon.example/app"},
      {"", fallback},
      {"///", fallback},
      {std::string("https://plexon.\xff"), fallback},  // not valid UTF-8
  };
  for (const auto& [environment, expected] : cases) {
    StartupHooks hooks = quiet_hooks();
    hooks.plexon_url_environment = [&] { return environment; };
    EXPECT_EQ(start_up(hooks).plexon_url->base, expected) << environment.value_or("(unset)");
  }
}

TEST(SetupHook, ResumesTheWatcherOnlyWhenTheSettingsAskForIt) {
  using commands::WatcherStatus;
  struct Case {
    std::string name;
    Result<bool> enabled;
    Result<std::vector<std::string>> paths;
    Result<WatcherStatus> started;
    std::vector<Logged> expected;
    bool watcher_started;
  };
  // clean lists both folders with no error text; partial lists one folder and carries the error
  // for the other.
  WatcherStatus clean{true, {"/hh/a", "/hh/b"}, 0, std::nullopt};
  WatcherStatus partial{
      true, {"/hh/a"}, 0, std::string("Could not watch: /hh/b (not a directory)")};
  // The watcher starts only when the setting reads true and the path list reads without error and
  // is not empty. A read error is logged at Warn and skips the start. A watcher that fails to
  // start was still attempted, so watcher_started is true, and its error is logged at Warn.
  std::vector<Case> cases{
      {"disabled", false, std::vector<std::string>{"/hh/a"}, clean, {}, false},
      {"enabled without paths",
       true,
       std::vector<std::string>{},
       clean,
       {{Level::Info, "HH watcher enabled but no paths configured — skipping auto-start"}},
       false},
      {"enabled setting that is not a boolean",
       make_error("invalid type: string \"yes\", expected a boolean"),
       std::vector<std::string>{"/hh/a"},
       clean,
       {{Level::Warn,
         "HH watcher auto-resume skipped: invalid type: string \"yes\", expected a boolean"}},
       false},
      {"unreadable paths",
       true,
       make_error("paths broken"),
       clean,
       {{Level::Warn, "HH watcher auto-resume skipped: paths broken"}},
       false},
      {"resumed",
       true,
       std::vector<std::string>{"/hh/a", "/hh/b"},
       clean,
       {{Level::Info, "HH watcher auto-resumed on 2 path(s)"}},
       true},
      {"resumed with a folder that could not be watched",
       true,
       std::vector<std::string>{"/hh/a", "/hh/b"},
       partial,
       {{Level::Info,
         "HH watcher auto-resumed on 1 path(s) (with errors: Could not watch: /hh/b (not a "
         "directory))"}},
       true},
      {"watcher that cannot start",
       true,
       std::vector<std::string>{"/hh/a"},
       make_error("Failed to create filesystem watcher: no inotify"),
       {{Level::Warn,
         "HH watcher auto-resume skipped: Failed to create filesystem watcher: no inotify"}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartupHooks hooks = quiet_hooks();
    std::map<std::string, int> reads;
    // Each key read is counted, so the test can check that hh_watcher_enabled is read exactly once
    // in every case.
    hooks.get_bool_setting = [&](const DatabasePtr&, std::string_view key) {
      ++reads[std::string(key)];
      return c.enabled;
    };
    hooks.get_string_list_setting = [&](const DatabasePtr&, std::string_view key) {
      ++reads[std::string(key)];
      return c.paths;
    };
    std::vector<commands::WatchedFolder> watched;
    bool started = false;
    hooks.start_hand_history_watcher = [&](commands::WatcherState&,
                                           std::vector<commands::WatchedFolder> folders,
                                           DatabasePtr, commands::NewHandCallback) {
      started = true;
      watched = std::move(folders);
      return c.started;
    };
    SharedState state = start_up(hooks);
    auto sink = std::make_shared<testing::RecordingEventSink>();
    // The capture starts after start_up, so only the records of setup_app are compared.
    log::Capture capture;
    setup_app(state, testing::recording_app(sink), hooks);
    EXPECT_EQ(startup_records(capture), c.expected);
    EXPECT_EQ(started, c.watcher_started);
    EXPECT_EQ(reads["hh_watcher_enabled"], 1);
    // Each started folder must be enabled and keep the order of the paths setting.
    if (started) {
      ASSERT_EQ(watched.size(), c.paths->size());
      for (std::size_t i = 0; i < watched.size(); ++i) {
        EXPECT_EQ(watched[i].path, (*c.paths)[i]);
        EXPECT_TRUE(watched[i].enabled);
      }
    }
  }
}

class RefusingSink : public EventSink {
 public:
  // Every emit fails with the same text, which drives the warning path of
  // on_auto_resumed_new_hand.
  Status emit(std::string_view, std::string_view) override { return make_error("window closed"); }
};

// The hand JSON goes out unchanged as an hh-capture-new-hand event. Both an emit that fails and a
// hand that arrives as an error are only logged at Warn, so the recording sink still holds its one
// event.
TEST(SetupHook, CapturedHandsReachThePageAndFailedEmitsAreOnlyLogged) {
  auto sink = std::make_shared<testing::RecordingEventSink>();
  on_auto_resumed_new_hand(testing::recording_app(sink), std::string(R"({"id":"h1"})"));
  std::vector<testing::RecordedEvent> expected{{"hh-capture-new-hand", R"({"id":"h1"})"}};
  EXPECT_EQ(sink->events(), expected);

  log::Capture capture;
  // An AppHandle built by hand around the refusing sink, with its own worker threads.
  AppHandle refusing(std::make_shared<RefusingSink>(), std::make_shared<WorkerThreads>());
  on_auto_resumed_new_hand(refusing, std::string("{}"));
  on_auto_resumed_new_hand(testing::recording_app(sink), make_error("non-finite amount"));
  std::vector<Logged> warned{
      {Level::Warn, "hh-capture-new-hand emit failed (auto-resume): window closed"},
      {Level::Warn, "hh-capture-new-hand emit failed (auto-resume): non-finite amount"}};
  EXPECT_EQ(startup_records(capture), warned);
  EXPECT_EQ(sink->events().size(), 1u);
}

}  // namespace
}  // namespace veltraxin::app
