// Command wrappers of the hand-history watcher, default folders and capture
// settings. The watcher's settings say what the next start of the program
// does; the watcher state says what runs now, and neither command changes the
// other.

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/hh_watcher.h"
#include "core/log.h"
#include "hand_history/default_folders.h"
#include "persistence/db.h"
#include "persistence/settings_store.h"

#include <string>
#include <vector>

namespace veltraxin::app {

namespace {

// Hands the shared database pointer to call.need with the label "Database", so a body fails when
// it is absent.
Result<std::reference_wrapper<persistence::Database>> database(const CommandCall& call) {
  return call.need(call.state().database, "Database");
}

// Does the same for the watcher state. Settings bodies never call it, so they keep working without
// a watcher.
Result<std::reference_wrapper<commands::WatcherState>> watcher(const CommandCall& call) {
  return call.need(call.state().watcher, "WatcherState");
}

void add_watcher_run_commands(CommandTable& table) {
  // Paths, then database, then watcher state are checked in turn, so the first missing one is the
  // error reported.
  table.set_body("start_hh_watcher", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto paths, call.arg<std::vector<std::string>>("paths"));
    VX_TRY(auto db, database(call));
    (void)db;  // registered; the watcher thread takes its own share of it
    VX_TRY(auto state, watcher(call));
    // The app handle is copied into the callback, so the callback refers to nothing local to this
    // call.
    AppHandle app = call.app();
    commands::NewHandCallback on_new_hand = [app](const Result<std::string>& hand_json) {
      // A failed capture becomes a failing Status, so it and a failed emit reach the same warning.
      // Neither one reaches the page.
      Status sent =
          hand_json ? app.emit("hh-capture-new-hand", *hand_json) : Status(hand_json.error());
      if (!sent) {
        VX_WARN("veltraxin_lib::commands::hands", "hh-capture-new-hand emit failed: {}",
                sent.error().message);
      }
    };
    // Passes the shared pointer rather than the reference checked above, so the watcher holds its
    // own share of the database.
    VX_TRY(auto status, commands::start_hand_history_watcher(
                            state, commands::paths_with_enabled_flag(std::move(paths)),
                            call.state().database, std::move(on_new_hand),
                            commands::capture_new_hands));
    return write_json(status);
  });
  table.set_body("stop_hh_watcher", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto state, watcher(call));
    // A failed stop is returned as its error text, and success gives null.
    VX_CHECK(commands::stop_hh_watcher(state));
    return json_null();
  });
  table.set_body("get_hh_watcher_status", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto state, watcher(call));
    return write_json(commands::get_hh_watcher_status(state));
  });
  // Needs no shared state at all.
  table.set_body("detect_hh_paths", [](CommandCall&) -> Result<std::string> {
    return write_json(hand_history::detect_hh_paths());
  });
}

void add_watcher_setting_commands(CommandTable& table) {
  // Reads the stored start-up choice, not what is running now. Enabled is read before paths, and
  // the first failure ends the call.
  table.set_body("get_hh_watcher_settings", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto db, database(call));
    commands::HhWatcherSettings settings;
    VX_TRY(settings.enabled, persistence::get_bool_setting(db, persistence::kHhWatcherEnabledKey));
    VX_TRY(settings.paths,
           persistence::get_string_list_setting(db, persistence::kHhWatcherPathsKey));
    return write_json(settings);
  });
  table.set_body("set_hh_watcher_settings", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto settings, call.arg<commands::HhWatcherSettings>("settings"));
    VX_TRY(auto db, database(call));
    // Enabled is written before paths, so if the paths write fails, the enabled value is already
    // stored.
    VX_CHECK(persistence::set_bool_setting(db, persistence::kHhWatcherEnabledKey,
                                           settings.enabled));
    VX_CHECK(persistence::set_string_list_setting(db, persistence::kHhWatcherPathsKey,
                                                  settings.paths));
    return json_null();
  });
  table.set_body("get_hh_capture_disclaimer_ack", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto db, database(call));
    // The acknowledgement is read from the store on each call.
    VX_TRY(bool acknowledged, persistence::get_bool_setting(db, persistence::kHhCaptureDisclaimerKey));
    return write_json(acknowledged);
  });
  table.set_body("set_hh_capture_disclaimer_ack", [](CommandCall& call) -> Result<std::string> {
    // Required boolean, decoded before the database is asked for.
    VX_TRY(auto acknowledged, call.arg<bool>("acknowledged"));
    VX_TRY(auto db, database(call));
    VX_CHECK(persistence::set_bool_setting(db, persistence::kHhCaptureDisclaimerKey, acknowledged));
    return json_null();
  });
}

}  // namespace

void add_watcher_commands(CommandTable& table) {
  // Run commands are registered before setting commands.
  add_watcher_run_commands(table);
  add_watcher_setting_commands(table);
}

}  // namespace veltraxin::app
