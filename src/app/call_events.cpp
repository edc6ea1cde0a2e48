#include "app/call_events.h"

#include "json/text_reader.h"
#include "json/value.h"

#include <fmt/format.h>

#include <optional>

namespace veltraxin::app {

namespace {
constexpr int kBarWidth = 30;

double number_or(const json::Value* value, double fallback) {
  return value && value->is_number() ? value->as_number() : fallback;
}

std::string text_or(const json::Value* value, std::string_view fallback) {
  return value && value->is_string() ? value->as_string() : std::string(fallback);
}

std::string exploitability_text(const json::Value& payload) {
  const json::Value* value = payload.find("exploitability");
  if (!value || !value->is_number()) return "n/a";
  return fmt::format("{:.3f}", value->as_number());
}
// The top-level scalars of an object text: a finished solve's payload carries
// its strategy and EV maps (hundreds of megabytes), which the summary does not
// read, so nested values are skipped unparsed.
std::optional<json::Value> top_level_scalars(std::string_view text) {
  json::TextReader r(text);
  if (r.peek_ws() != '{' || !r.enter().ok()) return std::nullopt;
  r.bump();
  json::Value out = json::Value::object();
  bool first = true;
  std::string key;
  for (;;) {
    bool more = false;
    if (!r.next_key(first, more, key).ok()) return std::nullopt;
    if (!more) break;
    if (!r.object_colon().ok()) return std::nullopt;
    const int next = r.peek_ws();
    if (next == '{' || next == '[') {
      if (!r.skip_value().ok()) return std::nullopt;
      continue;
    }
    json::Value value;
    if (!r.parse_value(value).ok()) return std::nullopt;
    out.set(key, std::move(value));
  }
  if (!r.end_object().ok()) return std::nullopt;
  return out;
}

// Writes the text as it is: fmt would first format a solve's payload of
// hundreds of megabytes into a buffer of its own.
void put_text(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace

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
  if (!progress_bar_ || event != "solve-complete") {
    fmt::print(events_, "{{\"event\":\"{}\",\"payload\":", event);
    put_text(events_, payload_json);
    put_text(events_, "}\n");
  }
  // A waiting call ends every solve with a readable summary, terminal or not.
  if ((progress_bar_ || results_) && event == "solve-complete") summarise_solve(payload_json);
  std::fflush(events_);
  if (results_ && event == "solve-complete") {
    put_text(results_, payload_json);
    put_text(results_, "\n");
    std::fflush(results_);
  }
  return {};
}

void CallEventPrinter::draw_progress(std::string_view payload_json) {
  auto payload = json::parse(payload_json);
  if (!payload) return;
  double iteration = number_or(payload->find("iteration"), 0);
  double limit = number_or(payload->find("max_iterations"), 0);
  double fraction = limit > 0 ? std::min(iteration / limit, 1.0) : 0.0;
  int filled = static_cast<int>(fraction * kBarWidth);
  fmt::print(events_, "\r[{}{}] {:.0f}/{:.0f}  {} {}  {:.1f}s  {:<24}", std::string(filled, '#'),
             std::string(kBarWidth - filled, '.'), iteration, limit,
             text_or(payload->find("exploitability_label"), "exploitability"),
             exploitability_text(*payload), number_or(payload->find("elapsed_ms"), 0) / 1000.0,
             text_or(payload->find("phase"), ""));
  std::fflush(events_);
  bar_drawn_ = true;
}

void CallEventPrinter::summarise_solve(std::string_view payload_json) {
  auto payload = top_level_scalars(payload_json);
  if (!payload) return;
  const json::Value* record = payload->find("library_record_id");
  fmt::print(events_,
             "Solve {}: {:.0f} iterations, {} {}, quality {}, {:.1f}s, library record {}{}\n",
             text_or(payload->find("solve_id"), "?"), number_or(payload->find("iteration"), 0),
             text_or(payload->find("exploitability_label"), "exploitability"),
             exploitability_text(*payload), text_or(payload->find("extended_quality"), "?"),
             number_or(payload->find("elapsed_ms"), 0) / 1000.0, text_or(record, "(none)"),
             payload->find("cancelled") && payload->find("cancelled")->is_bool() &&
                     payload->find("cancelled")->as_bool()
                 ? " (cancelled)"
                 : "");
}

}  // namespace veltraxin::app
