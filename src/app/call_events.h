#pragma once
// Events of a one-shot `veltraxin call`: each one JSON line on stderr,
// {"event":name,"payload":payload}. With --wait on a terminal, solve progress
// is drawn as a progress bar instead; a waiting call summarises the end of a
// solve and prints its "solve-complete" payload on stdout, so the event line
// of that payload leaves out the two maps (`strategy`, `ev`) that stdout
// carries in full.

#include "core/events.h"
#include "json/value.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace veltraxin::app {

class CallEventPrinter : public EventSink {
 public:
  CallEventPrinter(std::FILE* events, std::FILE* results, bool progress_bar)
      : events_(events), results_(results), progress_bar_(progress_bar) {}

  Status emit(std::string_view event, std::string_view payload_json) override;
  // The bulk pieces go to stdout as they are and are never read: the event
  // line and the summary read the payload with null in their place.
  Status emit_pieces(std::string_view event, std::span<const PayloadPiece> pieces) override;

 private:
  // `readable` is the payload as the event line and summary read it; `full`
  // is the payload as it is printed in full.
  Status print(std::string_view event, std::string_view readable,
               std::span<const PayloadPiece> full);
  void draw_progress(std::string_view payload_json);
  void summarise_solve(const json::Value& scalars);

  std::mutex mutex_;  // guards the two streams and bar_drawn_
  std::FILE* events_;
  std::FILE* results_;
  bool progress_bar_;
  bool bar_drawn_ = false;
};

}  // namespace veltraxin::app
