#include "app/call_events.h"

#include <fmt/format.h>

namespace veltraxin::app {

Status CallEventPrinter::emit(std::string_view event, std::string_view payload_json) {
  std::lock_guard lock(mutex_);
  if (progress_bar_ && event == "solve-progress") {
    draw_progress(payload_json);
    return {};
  }
  if (bar_drawn_) {
    std::fputc('\n', events_);
    bar_drawn_ = false;
  }
  fmt::print(events_, "{{\"event\":\"{}\",\"payload\":{}}}\n", event, payload_json);
  std::fflush(events_);
  if (results_ && event == "solve-complete") {
    if (progress_bar_) summarise_solve(payload_json);
    fmt::print(results_, "{}\n", payload_json);
    std::fflush(results_);
  }
  return {};
}

void CallEventPrinter::draw_progress(std::string_view) {}

void CallEventPrinter::summarise_solve(std::string_view) {}

}  // namespace veltraxin::app
