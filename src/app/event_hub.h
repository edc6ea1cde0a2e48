#pragma once
// Fans every event out to the open event streams of the page. A stream that
// is slow to read gets its events queued; nothing blocks the emitter.

#include "core/events.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veltraxin::app {

struct QueuedEvent {
  std::string name;
  std::string payload_json;
};

class EventHub : public EventSink {
 public:
  class Subscription;

  Status emit(std::string_view event, std::string_view payload_json) override;

  std::shared_ptr<Subscription> subscribe();
  // Wakes and ends every subscription; later emits are dropped.
  void close();

 private:
  std::mutex mutex_;  // guards subscribers_ and closed_
  std::vector<std::weak_ptr<Subscription>> subscribers_;
  bool closed_ = false;
};

class EventHub::Subscription {
 public:
  // The next event, waiting at most `timeout`; nullopt on timeout or when the
  // hub has closed (see `closed`).
  std::optional<QueuedEvent> next(std::chrono::milliseconds timeout);
  bool closed() const;

 private:
  friend class EventHub;
  void push(QueuedEvent event);
  void close();

  mutable std::mutex mutex_;  // guards queue_ and closed_
  std::condition_variable ready_;
  std::deque<QueuedEvent> queue_;
  bool closed_ = false;
};

}  // namespace veltraxin::app
