#pragma once
// An event sink for tests: keeps every emitted event in order.

#include "core/events.h"
#include "core/worker_threads.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace veltraxin::testing {

struct RecordedEvent {
  std::string name;
  std::string payload_json;
  bool operator==(const RecordedEvent&) const = default;
};

class RecordingEventSink : public EventSink {
 public:
  Status emit(std::string_view event, std::string_view payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), std::string(payload_json)});
    return {};
  }
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

// An application handle whose events land in `sink`.
inline AppHandle recording_app(const std::shared_ptr<RecordingEventSink>& sink) {
  return AppHandle(sink, std::make_shared<WorkerThreads>());
}

}  // namespace veltraxin::testing
