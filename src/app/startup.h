#pragma once
// Process start-up: logging, database, stored-hand re-parse, summary scan,
// the five shared state objects, and the set-up hook that resumes the
// hand-history watcher. The steps run in one straight line on the main thread;
// each outside service is reached through a hook so that start-up is testable
// on its own and pieces not built yet simply report nothing to do.

#include "commands/hh_watcher_state.h"
#include "commands/plexon_url.h"
#include "core/events.h"
#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltraxin::persistence {
class Database;
}
namespace veltraxin::commands {
struct SolveSessionState;
struct AnalysisSessionState;
}  // namespace veltraxin::commands

namespace veltraxin::app {

// The five objects the shell owns for the whole process, in registration order.
struct SharedState {
  std::shared_ptr<persistence::Database> database;
  std::shared_ptr<commands::SolveSessionState> solve_session;
  std::shared_ptr<commands::AnalysisSessionState> analysis_session;
  std::shared_ptr<const commands::PlexonUrl> plexon_url;
  std::shared_ptr<commands::WatcherState> watcher;
};

struct ReparseCounts {
  std::uint64_t refreshed = 0;
  std::uint64_t failed = 0;
};

using DatabasePtr = std::shared_ptr<persistence::Database>;

struct StartupHooks {
  // Never fails: a database that cannot be opened is an object without a connection.
  std::function<DatabasePtr()> init_database;
  std::function<Status(const DatabasePtr&)> run_migrations;
  std::function<Result<ReparseCounts>(const DatabasePtr&)> reparse_hands;
  std::function<std::uint64_t(const DatabasePtr&)> scan_tournament_summaries;
  std::function<Result<bool>(const DatabasePtr&, std::string_view key)> get_bool_setting;
  std::function<Result<std::vector<std::string>>(const DatabasePtr&, std::string_view key)>
      get_string_list_setting;
  commands::HhWatcherStarter start_hand_history_watcher;
  // The raw `PLEXON_URL` value; nullopt when unset.
  std::function<std::optional<std::string>()> plexon_url_environment;
};

// The hooks of this build: the real database and settings, and stand-ins for
// the services it does not contain yet.
StartupHooks default_startup_hooks();

// Steps 2 to 10 of start-up (logging is installed before, by the caller).
SharedState start_up(const StartupHooks& hooks);

// The set-up hook: resumes the watcher when the settings ask for it. A failure
// is logged and never stops the application.
void setup_app(const SharedState& state, const AppHandle& app, const StartupHooks& hooks);

Status auto_resume_hh_watcher(const SharedState& state, const AppHandle& app,
                              const StartupHooks& hooks);

// How long the end of the process waits for cancelled workers to store what
// they have.
inline constexpr std::chrono::milliseconds kShutdownWait{10'000};

// The orderly end of a `serve` or `call`: cancels the running solve (the
// analyses, once this build has them, belong here too) and waits, at most
// `limit`, for every worker to finish, so their rows are stored rather than
// cut off. True when all workers finished in time.
bool shut_down(const SharedState& state, const AppHandle& app,
               std::chrono::milliseconds limit = kShutdownWait);

// Forwards one captured hand to the page as "hh-capture-new-hand".
void on_auto_resumed_new_hand(const AppHandle& app, const Result<std::string>& hand_json);

}  // namespace veltraxin::app
