#pragma once
// The hand-history folder watcher's shared state and status, as the rest of
// the process sees them. The watcher itself plugs in through
// `HhWatcherStarter`, so start-up can resume it without knowing how folders
// are watched.

#include "core/result.h"
#include "json/record.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

struct WatcherStatus {
  bool enabled = false;
  std::vector<std::string> watched_paths;
  std::uint64_t captured_this_session = 0;
  std::optional<std::string> last_error;
};

// One folder to watch.
struct WatchedFolder {
  std::string path;
  bool enabled = true;
};

// The process's one watcher state; start-up builds it empty.
struct WatcherState {
  std::mutex mutex;  // guards status
  WatcherStatus status;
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
