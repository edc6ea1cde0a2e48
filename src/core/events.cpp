#include "core/events.h"

#include "core/worker_threads.h"

namespace veltraxin {

AppHandle::AppHandle(std::shared_ptr<EventSink> sink, std::shared_ptr<WorkerThreads> workers)
    : sink_(std::move(sink)), workers_(std::move(workers)) {}

Status AppHandle::emit(std::string_view event, std::string_view payload_json) const {
  if (!sink_) return make_error("no event channel is attached");
  return sink_->emit(event, payload_json);
}

Status AppHandle::start_worker(std::string name, std::function<void()> body) const {
  return workers_->start(std::move(name), std::move(body));
}

}  // namespace veltraxin
