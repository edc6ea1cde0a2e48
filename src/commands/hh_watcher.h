#pragma once
// The hand-history folder watcher: captures hands while the user plays.
//
// One thread follows the watched folders through the notifier. A .txt or .xml
// file with a recent change is taken once it has stayed quiet for 400 ms (a
// client writes a hand in several bursts); the whole file is then read and
// parsed again, and the hands the database does not hold yet are stored and
// announced. Reading the whole file each time keeps truncated, rotated and
// rewritten files right: hands stored before are only duplicates.

#include "commands/hh_watcher_state.h"
#include "core/result.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltraxin::commands {

inline constexpr std::chrono::milliseconds kWatcherQuietPeriod{400};
inline constexpr std::chrono::milliseconds kWatcherPollInterval{100};

// What capturing one file's text brought: each newly stored hand in its JSON
// form (or the writer's error), and the file's last store error, if any.
struct FileCapture {
  std::vector<Result<std::string>> new_hands;
  std::optional<std::string> error;
};

// Parses one file's text and stores its new hands; text that is no hand
// history captures nothing.
using CaptureText = std::function<FileCapture(persistence::Database&, std::string_view text)>;

// The capture of this build: parses the text with the registered parsers,
// stores each hand not stored yet, records its opponents and answers the new
// hands. A text that no parser takes captures nothing.
FileCapture capture_new_hands(persistence::Database& database, std::string_view text);

// Starts the watcher on `folders` (any running one is stopped first) and
// answers its status right after the start.
Result<WatcherStatus> start_hand_history_watcher(WatcherState& state,
                                                 std::vector<WatchedFolder> folders,
                                                 std::shared_ptr<persistence::Database> database,
                                                 NewHandCallback on_new_hand,
                                                 CaptureText capture);

// Stops the running watcher, if any, waiting for its thread; marks the
// watcher not enabled.
Status stop_hh_watcher(WatcherState& state);

// Never fails: the empty status when the state lock is poisoned.
WatcherStatus get_hh_watcher_status(WatcherState& state);

// Whether a changed file may hold hands: its extension is txt or xml, in any case.
bool is_capture_candidate(const std::string& path);

}  // namespace veltraxin::commands
