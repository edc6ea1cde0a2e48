#pragma once
// The event channel and the application handle. Command bodies and worker
// threads report to the page through an `AppHandle`: it emits named events
// ("solve-progress", "analysis-complete", ...) and starts the long-running
// worker threads that the process keeps track of. Neither knows how events
// travel (an HTTP event stream, stderr lines of a one-shot call, a test's
// recorder): that is the `EventSink` the shell plugs in.

#include "core/result.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace veltraxin {

class WorkerThreads;

// One piece of an event's payload: the pieces, one after another, are the
// payload's text. A `bulk` piece is the whole value of one member of the
// payload's top-level object (a finished solve's strategy or EV map, hundreds
// of megabytes), so a sink can pass it on without copying it or reading it.
struct PayloadPiece {
  std::string_view text;
  bool bulk = false;
};

// Receives every event of the process. Implementations are called from any
// thread (command thread, solve workers, watcher) and must be thread-safe.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // `payload_json` is one complete compact JSON text. An error means the
  // event could not be delivered; the caller logs it and carries on.
  virtual Status emit(std::string_view event, std::string_view payload_json) = 0;
  // The same for a payload given in pieces. By default the pieces are joined
  // and emitted as one text.
  virtual Status emit_pieces(std::string_view event, std::span<const PayloadPiece> pieces);
};

// A cheap, copyable handle that worker threads keep for the life of their work.
class AppHandle {
 public:
  AppHandle(std::shared_ptr<EventSink> sink, std::shared_ptr<WorkerThreads> workers);

  Status emit(std::string_view event, std::string_view payload_json) const;
  Status emit_pieces(std::string_view event, std::span<const PayloadPiece> pieces) const;

  // Starts `body` on a thread of its own, tracked so that `veltraxin call --wait`
  // can wait for it and process exit does not trip over it. `name` appears in
  // the log when the body throws. Fails only when the thread cannot be created.
  Status start_worker(std::string name, std::function<void()> body) const;

  const std::shared_ptr<WorkerThreads>& workers() const { return workers_; }

 private:
  std::shared_ptr<EventSink> sink_;
  std::shared_ptr<WorkerThreads> workers_;
};

}  // namespace veltraxin
