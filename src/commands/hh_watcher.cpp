#include "commands/hh_watcher.h"

#include "core/log.h"
#include "hand_history/folder_notifier.h"
#include "hand_history/hand_file.h"
#include "hand_history/hand_text.h"
#include "hand_history/import_files.h"
#include "json/messages.h"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

namespace veltraxin::commands {

namespace fs = std::filesystem;
using hand_history::FolderNotifier;
using hand_history::FsMessage;

namespace {
constexpr std::string_view kTarget = "veltraxin_lib::hand_history::watcher";
using Clock = std::chrono::steady_clock;
using LiveStatus = PoisonableLock<WatcherStatus>;

void stop_running(RunningWatcher& running) {
  running.stop->store(true);
  if (running.thread.joinable()) running.thread.join();
}

// A file waiting to be read: the time of its latest change, and whether it
// waits for the settle period (its last hand was unfinished at the last read)
// rather than the quiet period.
struct PendingFile {
  Clock::time_point last_change;
  bool settling = false;
};

void record_problem(LiveStatus& live, std::string problem) {
  if (auto status = live.lock()) (*status)->last_error = std::move(problem);
}

// What reading one file left for a later read.
struct FileLeft {
  bool unfinished_hand = false;   // its last hand is still being written
  bool store_locked_out = false;  // another process kept the database locked
};

// Reads, parses and stores one file, and records what it brought.
FileLeft process_file(const fs::path& path, bool settled, const std::atomic<bool>& stop,
                      persistence::HandsStoredEarly& stored_early, persistence::Database& database,
                      LiveStatus& live, const NewHandCallback& on_new_hand,
                      const CaptureText& capture) {
  auto text = hand_history::read_hand_history_file(path);
  if (!text) {
    // A file deleted or renamed since its event, and bytes that are no UTF-8
    // text, are no hand history to report; anything else (a FIFO, a device,
    // a file past the size limit, a refused read) is.
    std::error_code ec;
    const bool gone = !fs::exists(fs::symlink_status(path, ec));
    if (!gone && text.error().message != hand_history::kNotUtf8Error) {
      record_problem(live, fmt::format("read {}: {}",
                                       json::clip_quoted_value(hand_history::path_text(path)),
                                       text.error().message));
    }
    return {};
  }
  if (hand_history::is_blank(*text)) return {};
  FileCapture captured = capture(database, CaptureRequest{*text, settled, &stop, &stored_early});
  for (const auto& hand : captured.new_hands) on_new_hand(hand);
  if (!captured.new_hands.empty() || captured.error) {
    if (auto status = live.lock()) {
      (*status)->captured_this_session += captured.new_hands.size();
      if (captured.error) (*status)->last_error = std::move(captured.error);
    }
  }
  return FileLeft{captured.unfinished_hand, captured.store_locked_out};
}

void run_watcher_loop(FolderNotifier notifier, std::shared_ptr<std::atomic<bool>> stop,
                      std::shared_ptr<persistence::Database> database,
                      std::shared_ptr<LiveStatus> live, NewHandCallback on_new_hand,
                      CaptureText capture, std::chrono::milliseconds settle_period) {
  std::map<fs::path, PendingFile> pending;
  persistence::HandsStoredEarly stored_early;
  while (!stop->load()) {
    const auto now = Clock::now();
    for (auto it = pending.begin(); it != pending.end();) {
      const PendingFile waiting = it->second;
      if (now - waiting.last_change < (waiting.settling ? settle_period : kWatcherQuietPeriod)) {
        ++it;
        continue;
      }
      fs::path path = it->first;
      it = pending.erase(it);
      FileLeft left;
      try {
        left = process_file(path, waiting.settling, *stop, stored_early, *database, *live,
                            on_new_hand, capture);
      } catch (const std::exception& e) {
        // One file must not end the thread (and with it the process).
        record_problem(*live, fmt::format("read {}: {}",
                                          json::clip_quoted_value(hand_history::path_text(path)),
                                          e.what()));
      }
      if (left.store_locked_out) {
        // Tried again after the quiet period; the store itself waited for
        // the lock already. A change meanwhile has queued the file anew.
        pending.try_emplace(path, PendingFile{Clock::now(), waiting.settling});
      } else if (left.unfinished_hand && !waiting.settling) {
        // Read again once quiet for the settle period, unless it changes first.
        pending.try_emplace(path, PendingFile{waiting.last_change, /*settling=*/true});
      }
      if (stop->load()) return;
    }
    for (FsMessage& message : notifier.poll(kWatcherPollInterval)) {
      if (message.error) {
        record_problem(*live, "notify error: " + *message.error);
        continue;
      }
      const auto seen = Clock::now();
      for (const fs::path& path : message.paths) {
        if (is_capture_candidate(path.string())) pending[path] = PendingFile{seen, false};
      }
    }
  }
}

}  // namespace

bool is_capture_candidate(const std::string& path) {
  return hand_history::has_extension_among(fs::path(path).filename().string(), {"txt", "xml"});
}

Result<WatcherStatus> start_hand_history_watcher(WatcherState& state,
                                                 std::vector<WatchedFolder> folders,
                                                 std::shared_ptr<persistence::Database> database,
                                                 NewHandCallback on_new_hand,
                                                 CaptureText capture,
                                                 std::chrono::milliseconds settle_period) {
  auto slot = state.slot.lock();
  if (!slot) return make_error("watcher state poisoned");
  if ((*slot)->running) {
    stop_running(*(*slot)->running);
    (*slot)->running.reset();
  }

  auto notifier = FolderNotifier::create();
  if (!notifier) {
    return make_error("Failed to create filesystem watcher: " + notifier.error().message);
  }
  WatcherStatus initial;
  initial.enabled = true;
  std::vector<std::string> problems;
  for (const WatchedFolder& folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder.path, ec)) {
      problems.push_back(json::clip_quoted_value(folder.path) + " (not a directory)");
      continue;
    }
    if (auto watched = notifier->watch_recursively(folder.path); !watched) {
      problems.push_back(json::clip_quoted_value(folder.path) + " (" + watched.error().message +
                         ")");
      continue;
    }
    initial.watched_paths.push_back(folder.path);
  }
  if (!problems.empty()) {
    std::string joined;
    for (const auto& problem : problems) joined += (joined.empty() ? "" : "; ") + problem;
    initial.last_error = "Could not watch: " + joined;
  }

  RunningWatcher running{std::make_shared<std::atomic<bool>>(false),
                         std::make_shared<LiveStatus>(initial), {}};
  try {
    running.thread = std::thread(run_watcher_loop, std::move(*notifier), running.stop, database,
                                 running.live, std::move(on_new_hand), std::move(capture),
                                 settle_period);
  } catch (const std::system_error& e) {
    // Nothing runs: the notifier went with the failed thread's arguments,
    // and the recorded status stays as it was.
    return make_error(std::string("Failed to start watcher thread: ") + e.what());
  }

  std::optional<WatcherStatus> copy;
  if (auto live = running.live->lock()) copy = **live;
  if (!copy) {
    stop_running(running);
    return make_error("status poisoned");
  }
  (*slot)->running = std::move(running);
  (*slot)->recorded = *copy;
  VX_DEBUG(kTarget, "watcher started on {} folder(s)", copy->watched_paths.size());
  return *copy;
}

Status stop_hh_watcher(WatcherState& state) {
  auto slot = state.slot.lock();
  if (!slot) return make_error("watcher state poisoned");
  if ((*slot)->running) {
    stop_running(*(*slot)->running);
    (*slot)->running.reset();
  }
  (*slot)->recorded.enabled = false;
  return {};
}

WatcherStatus get_hh_watcher_status(WatcherState& state) {
  auto slot = state.slot.lock();
  if (!slot) return WatcherStatus{};
  if (!(*slot)->running) return (*slot)->recorded;
  if (auto live = (*slot)->running->live->lock()) return **live;
  return (*slot)->recorded;
}

}  // namespace veltraxin::commands
