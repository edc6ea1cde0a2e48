/*
 * Gives each AppFixture its own empty temporary folder and database and starts the app with the
 * database and environment hooks replaced. Each call blocks on a promise that the command's answer
 * callback fulfils. Teardown waits for the workers before it deletes the folder.
 */
#include "support/app_fixture.h"

#include "persistence/db.h"

#include <unistd.h>

#include <atomic>
#include <future>

namespace veltraxin::testing {

namespace {
// The process id and a process-wide counter keep folders apart across parallel test processes and
// between fixtures in one process; remove_all clears a folder left by an earlier run with the same
// id.
std::filesystem::path fresh_folder() {
  static std::atomic<int> counter{0};
  auto folder = std::filesystem::temp_directory_path() /
                ("veltraxin-app-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}
}  // namespace

AppFixture::AppFixture()
    : sink(std::make_shared<RecordingEventSink>()),
      app(recording_app(sink)),
      folder_(fresh_folder()) {
  app::StartupHooks hooks = app::default_startup_hooks();
  // The hook runs inside start_up in the constructor body, after folder_ is initialised, so the
  // path it captures through this is ready.
  hooks.init_database = [this] {
    auto database = std::make_shared<persistence::Database>();
    (void)database->open(folder_ / "veltraxin.db");
    // A throwaway database: no disk sync per migration statement.
    (void)database->with_connection([](sqlite3* connection) -> Status {
      sqlite3_exec(connection, "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;", nullptr,
                   nullptr, nullptr);
      return {};
    });
    return database;
  };
  // Returns no URL, so start-up does not read it from the environment.
  hooks.plexon_url_environment = [] { return std::optional<std::string>{}; };
  state = app::start_up(hooks);
  table = std::make_unique<app::CommandTable>(state, app);
}

AppFixture::~AppFixture() {
  // Background work must finish before the folder is removed, or it could write into a deleted
  // database.
  app.workers()->wait_idle();
  std::filesystem::remove_all(folder_);
}

// answered is captured by reference; this holds because the call does not return until
// answer.get() has received the value.
app::Answer AppFixture::call(const std::string& name, std::string body, bool bytes) {
  std::promise<app::Answer> answered;
  auto answer = answered.get_future();
  app::invoke_or_reject(*table, name, app::CallPayload{bytes, std::move(body)},
                        [&answered](app::Answer a) { answered.set_value(std::move(a)); });
  return answer.get();
}

}  // namespace veltraxin::testing
