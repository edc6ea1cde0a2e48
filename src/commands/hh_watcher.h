#pragma once
// The hand-history folder watcher: captures hands while the user plays.
//
// One thread follows the watched folders through the notifier. A .txt or .xml
// file with a recent change is taken once it has stayed quiet for 400 ms (a
// client writes a hand in several bursts); the whole file is then read and
// parsed again, and the hands the database does not hold yet are stored and
// announced. Reading the whole file each time keeps truncated, rotated and
// rewritten files right: hands stored before are only duplicates.
//
// A hand is taken only once it is finished, that is once the blank line the
// clients write after every hand follows it; a stored hand is never stored
// again, so a hand taken half-written would stay half-written for good. A
// last hand without that blank line is taken after all once the file has
// stayed quiet for the settle period, if it reached its summary (a client
// that wrote no closing blank line); one that did not stays held back until
// the file changes again (a client that paused mid-hand). The watcher keeps
// each hand it took that way while it runs: when the rest of one comes (its
// client was still inside its summary), the stored row is completed in place
// (store_hand_batch). Every other hand stored is whole and never changes.
//
// A file whose hands could not be stored because another process kept the
// database locked past the store's wait stays queued: it is read and stored
// again at a later pass, until its hands are stored or the watcher stops.

#include "commands/hh_watcher_state.h"
#include "core/result.h"
#include "persistence/hand_batch_store.h"

#include <atomic>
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
inline constexpr std::chrono::milliseconds kWatcherSettlePeriod{5000};

// One file's text to capture.
struct CaptureRequest {
  std::string_view text;
  // The file has stayed quiet for the settle period: a last hand without its
  // closing blank line is taken if it reached its summary.
  bool settled = false;
  // Set when the watcher is asked to stop; a long file ends early, and a
  // store waiting for another process's lock gives up.
  const std::atomic<bool>* stop = nullptr;
  // The hands this watcher stored before their end: a longer text of one
  // completes its row. The capture adds the hands it takes that way and
  // forgets those it finds whole. None: every repeat is a duplicate.
  persistence::HandsStoredEarly* stored_early = nullptr;
};

// What capturing one file's text brought: each newly stored hand in its JSON
// form (or the writer's error), the file's last problem (a hand that did not
// parse or store), if any, whether an unfinished last hand was left for
// later, and whether hands were left unstored because another process held
// the database's lock.
struct FileCapture {
  std::vector<Result<std::string>> new_hands;
  std::optional<std::string> error;
  bool unfinished_hand = false;
  bool store_locked_out = false;
};

// Parses one file's text and stores its new hands; text that is no hand
// history captures nothing.
using CaptureText = std::function<FileCapture(persistence::Database&, const CaptureRequest&)>;

// The capture of this build: parses the finished hands of the text with the
// registered parsers, stores each hand not stored yet with its opponents'
// sightings and answers the new hands. A text of no known room (a note, a
// tournament summary) captures nothing; a text of a known room that its
// parser refuses, a hand it sets aside and a hand the store refuses are the
// file's problem ("parse: {error}", "parse {hand id}: {error}",
// "insert {hand id}: {error}"), and the other hands are still taken. A
// hand stored before its end that its text completes is not announced again.
FileCapture capture_new_hands(persistence::Database& database, const CaptureRequest& request);

// Starts the watcher on `folders` (any running one is stopped first) and
// answers its status right after the start.
Result<WatcherStatus> start_hand_history_watcher(WatcherState& state,
                                                 std::vector<WatchedFolder> folders,
                                                 std::shared_ptr<persistence::Database> database,
                                                 NewHandCallback on_new_hand,
                                                 CaptureText capture,
                                                 std::chrono::milliseconds settle_period =
                                                     kWatcherSettlePeriod);

// Stops the running watcher, if any, waiting for its thread; marks the
// watcher not enabled.
Status stop_hh_watcher(WatcherState& state);

// Never fails: the empty status when the state lock is poisoned.
WatcherStatus get_hh_watcher_status(WatcherState& state);

// Whether a changed file may hold hands: its extension is txt or xml, in any case.
bool is_capture_candidate(const std::string& path);

}  // namespace veltraxin::commands
