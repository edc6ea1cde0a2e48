#pragma once
// The hand-history folder watcher's shared state and status, as the rest of
// the process sees them. The watcher itself plugs in through
// `HhWatcherStarter`, so start-up can resume it without knowing how folders
// are watched.
//
// Locks: the state lock (`WatcherState::slot`) is always taken before the
// status lock of a running watcher; the watcher thread takes only the latter.

#include "commands/poisonable_lock.h"
#include "core/result.h"
#include "json/record.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veltraxin::persistence {
class Database;
}

namespace veltraxin::commands {

// The two stored settings that resume the watcher at the next start.
struct HhWatcherSettings {
  bool enabled = false;            // "hh_watcher_enabled"
  std::vector<std::string> paths;  // "hh_watcher_paths"

  bool operator==(const HhWatcherSettings&) const = default;
};

// What the page sees of the watcher.
struct WatcherStatus {
  bool enabled = false;
  std::vector<std::string> watched_paths;  // folders actually watched, in the given order
  std::uint64_t captured_this_session = 0;
  std::optional<std::string> last_error;  // the latest problem; never cleared while running

  bool operator==(const WatcherStatus&) const = default;
};

// One folder to watch.
struct WatchedFolder {
  std::string path;
  bool enabled = true;
};

// A watcher thread at work: its stop flag, its live status (shared with the
// thread, behind the status lock) and the thread itself.
struct RunningWatcher {
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<PoisonableLock<WatcherStatus>> live;
  std::thread thread;
};

struct WatcherSlot {
  std::optional<RunningWatcher> running;
  WatcherStatus recorded;  // written at each start; `enabled` cleared at each stop
};

// The process's one watcher state; start-up builds it empty.
struct WatcherState {
  PoisonableLock<WatcherSlot> slot;  // the state lock
};

// Called on the watcher thread with each newly stored hand, already written in
// its JSON form (or the writer's error). May be called any number of times.
using NewHandCallback = std::function<void(const Result<std::string>& hand_json)>;

using HhWatcherStarter =
    std::function<Result<WatcherStatus>(WatcherState&, std::vector<WatchedFolder>,
                                        std::shared_ptr<persistence::Database>, NewHandCallback)>;

// Each folder text becomes an enabled entry, order kept.
std::vector<WatchedFolder> paths_with_enabled_flag(std::vector<std::string> paths);

}  // namespace veltraxin::commands

template <>
struct veltraxin::json::RecordForm<veltraxin::commands::HhWatcherSettings> {
  static constexpr std::string_view name = "HhWatcherSettings";
  static constexpr auto fields =
      std::make_tuple(json::required("enabled", &commands::HhWatcherSettings::enabled),
                      json::required("paths", &commands::HhWatcherSettings::paths));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::commands::WatcherStatus> {
  static constexpr std::string_view name = "WatcherStatus";
  static constexpr auto fields = std::make_tuple(
      json::required("enabled", &commands::WatcherStatus::enabled),
      json::required("watched_paths", &commands::WatcherStatus::watched_paths),
      json::required("captured_this_session", &commands::WatcherStatus::captured_this_session),
      json::optional("last_error", &commands::WatcherStatus::last_error));
};
