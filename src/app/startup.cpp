/*
 * Builds the shared state the commands use and ends running work at exit, reaching the database,
 * settings, watcher and environment only through StartupHooks function objects.
 * default_startup_hooks binds those objects to the persistence and command functions. start_up
 * opens the database, migrates it, reparses hands and scans tournament summaries, logging any
 * failure without stopping, then creates the session, watcher and plexon URL objects. setup_app
 * runs later with an AppHandle and resumes the hand-history watcher. shut_down cancels running
 * solves and waits a bounded time for the workers.
 */
#include "app/startup.h"

#include "commands/analysis_session.h"
#include "commands/hand_backfill.h"
#include "commands/hh_watcher.h"
#include "commands/solve_session.h"
#include "core/log.h"
#include "core/worker_threads.h"
#include "persistence/db.h"
#include "persistence/settings_store.h"

#include <cstdlib>

namespace veltraxin::app {

namespace {
constexpr std::string_view kTarget = "veltraxin_lib";

// A variable that is set but empty gives an empty string, not nullopt.
std::optional<std::string> plexon_url_from_process_environment() {
  const char* value = std::getenv("PLEXON_URL");
  if (!value) return std::nullopt;
  return std::string(value);
}
}  // namespace

StartupHooks default_startup_hooks() {
  StartupHooks hooks;
  hooks.init_database = [] { return persistence::init_database(); };
  hooks.run_migrations = [](const DatabasePtr& database) {
    return persistence::run_migrations(*database);
  };
  hooks.reparse_hands = [](const DatabasePtr& database) -> Result<ReparseCounts> {
    VX_TRY(auto tally,
           commands::backfill_reparse_hands(*database, hand_history::build_parser_registry()));
    return ReparseCounts{tally.refreshed, tally.failed};
  };
  hooks.scan_tournament_summaries = [](const DatabasePtr& database) {
    return commands::scan_tournament_summaries_at_startup(*database);
  };
  hooks.get_bool_setting = [](const DatabasePtr& database, std::string_view key) {
    return persistence::get_bool_setting(*database, key);
  };
  hooks.get_string_list_setting = [](const DatabasePtr& database, std::string_view key) {
    return persistence::get_string_list_setting(*database, key);
  };
  hooks.start_hand_history_watcher = [](commands::WatcherState& state,
                                         std::vector<commands::WatchedFolder> folders,
                                         DatabasePtr database,
                                         commands::NewHandCallback on_new_hand) {
    // Unlike the other hooks, which pass straight through, this one adds
    // commands::capture_new_hands as the capture function.
    return commands::start_hand_history_watcher(state, std::move(folders), std::move(database),
                                                std::move(on_new_hand),
                                                commands::capture_new_hands);
  };
  hooks.plexon_url_environment = plexon_url_from_process_environment;
  return hooks;
}

SharedState start_up(const StartupHooks& hooks) {
  VX_INFO(kTarget, "Veltraxin core initializing");

  SharedState state;
  state.database = hooks.init_database();
  // A failed migration is only logged, and start-up goes on with the database init_database
  // returned.
  if (auto migrated = hooks.run_migrations(state.database); !migrated) {
    VX_ERROR(kTarget, "Failed to run database migrations: {}", migrated.error().message);
  }

  auto reparse = hooks.reparse_hands(state.database);
  if (!reparse) {
    VX_ERROR(kTarget, "startup hand reparse failed: {}", reparse.error().message);
  } else if (reparse->refreshed != 0) {
    VX_INFO(kTarget, "startup hand reparse: {} hand(s) refreshed, {} failed", reparse->refreshed,
            reparse->failed);
  }

  if (std::uint64_t upserted = hooks.scan_tournament_summaries(state.database); upserted != 0) {
    VX_INFO(kTarget, "startup summary scan: {} tournament prize pool(s) upserted", upserted);
  }

  // The session, watcher and URL objects are created after the database steps and are always set
  // in the returned state; shut_down still checks solve_session so a default SharedState also
  // works.
  state.solve_session = std::make_shared<commands::SolveSessionState>();
  state.analysis_session = std::make_shared<commands::AnalysisSessionState>();
  state.watcher = std::make_shared<commands::WatcherState>();
  state.plexon_url = std::make_shared<const commands::PlexonUrl>(
      commands::normalise_plexon_url(commands::plexon_url_text(hooks.plexon_url_environment())));
  return state;
}

bool shut_down(const SharedState& state, const AppHandle& app, std::chrono::milliseconds limit) {
  // Running solves are cancelled before the wait so they can finish and reach idle. The result is
  // true only when every worker ended within the limit.
  if (state.solve_session) state.solve_session->cancel_running();
  if (app.workers()->wait_idle_for(limit)) return true;
  VX_WARN(kTarget, "{} worker(s) still running at exit after waiting {} ms",
          app.workers()->running(), limit.count());
  return false;
}

void on_auto_resumed_new_hand(const AppHandle& app, const Result<std::string>& hand_json) {
  // A capture error is logged through the same warning as a failed emit.
  Status sent = hand_json ? app.emit("hh-capture-new-hand", *hand_json) : Status(hand_json.error());
  if (!sent) {
    VX_WARN(kTarget, "hh-capture-new-hand emit failed (auto-resume): {}", sent.error().message);
  }
}

Status auto_resume_hh_watcher(const SharedState& state, const AppHandle& app,
                              const StartupHooks& hooks) {
  // A failed settings read returns early to setup_app, which logs it as a warning; a disabled
  // watcher is a quiet success.
  VX_TRY(bool enabled, hooks.get_bool_setting(state.database, "hh_watcher_enabled"));
  if (!enabled) return {};
  VX_TRY(auto paths, hooks.get_string_list_setting(state.database, "hh_watcher_paths"));
  if (paths.empty()) {
    VX_INFO(kTarget, "HH watcher enabled but no paths configured — skipping auto-start");
    return {};
  }
  // The callback holds a copy of the AppHandle, so it does not depend on the caller's stack once
  // this function returns.
  commands::NewHandCallback callback = [app](const Result<std::string>& hand_json) {
    on_auto_resumed_new_hand(app, hand_json);
  };
  VX_TRY(auto status, hooks.start_hand_history_watcher(
                          *state.watcher, commands::paths_with_enabled_flag(std::move(paths)),
                          state.database, std::move(callback)));
  // For example, with a last error "x" the log line ends in " (with errors: x)".
  std::string errors = status.last_error ? " (with errors: " + *status.last_error + ")" : "";
  VX_INFO(kTarget, "HH watcher auto-resumed on {} path(s){}", status.watched_paths.size(), errors);
  return {};
}

void setup_app(const SharedState& state, const AppHandle& app, const StartupHooks& hooks) {
  // A failure here costs only the watcher. The application still runs and the warning gives the
  // reason.
  if (auto resumed = auto_resume_hh_watcher(state, app, hooks); !resumed) {
    VX_WARN(kTarget, "HH watcher auto-resume skipped: {}", resumed.error().message);
  }
}

}  // namespace veltraxin::app
