/*
 * Implements the piece-joining default of EventSink and the forwarding of AppHandle to its sink
 * and worker registry.
 */
#include "core/events.h"

#include "core/huge_pages.h"
#include "core/worker_threads.h"

namespace veltraxin {

Status EventSink::emit_pieces(std::string_view event, std::span<const PayloadPiece> pieces) {
  // Summing the sizes first lets one reservation hold the whole joined text, so multi-megabyte
  // bulk pieces are not copied again as the string grows.
  std::size_t size = 0;
  for (const PayloadPiece& piece : pieces) size += piece.text.size();
  std::string payload;
  reserve_advised(payload, size);
  for (const PayloadPiece& piece : pieces) payload += piece.text;
  return emit(event, payload);
}

AppHandle::AppHandle(std::shared_ptr<EventSink> sink, std::shared_ptr<WorkerThreads> workers)
    : sink_(std::move(sink)), workers_(std::move(workers)) {}

Status AppHandle::emit(std::string_view event, std::string_view payload_json) const {
  // A handle built without a sink answers an error instead of dereferencing an empty pointer.
  if (!sink_) return make_error("no event channel is attached");
  return sink_->emit(event, payload_json);
}

Status AppHandle::emit_pieces(std::string_view event, std::span<const PayloadPiece> pieces) const {
  if (!sink_) return make_error("no event channel is attached");
  return sink_->emit_pieces(event, pieces);
}

Status AppHandle::start_worker(std::string name, std::function<void()> body) const {
  return workers_->start(std::move(name), std::move(body));
}

}  // namespace veltraxin
