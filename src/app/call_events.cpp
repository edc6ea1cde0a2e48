#include "app/call_events.h"

#include "json/text_reader.h"
#include "json/value.h"
#include "json/writer.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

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
// The members of an object text's top level, each value as its raw text. A
// finished solve's payload carries its strategy and EV maps (hundreds of
// megabytes): they are stepped over, never parsed.
struct TopMember {
  std::string key;
  std::string_view text;
};
std::optional<std::vector<TopMember>> top_level_members(std::string_view text) {
  json::TextReader r(text);
  if (r.peek_ws() != '{' || !r.enter().ok()) return std::nullopt;
  r.bump();
  std::vector<TopMember> members;
  bool first = true;
  std::string key;
  for (;;) {
    bool more = false;
    if (!r.next_key(first, more, key).ok()) return std::nullopt;
    if (!more) break;
    if (!r.object_colon().ok()) return std::nullopt;
    r.peek_ws();
    const std::size_t start = r.index();
    if (!r.skip_value().ok()) return std::nullopt;
    members.push_back({key, text.substr(start, r.index() - start)});
  }
  if (!r.end_object().ok()) return std::nullopt;
  return members;
}

// The top-level scalars, as a value the summary reads.
json::Value scalars_of(const std::vector<TopMember>& members) {
  json::Value out = json::Value::object();
  for (const TopMember& member : members) {
    if (member.text.empty() || member.text[0] == '{' || member.text[0] == '[') continue;
    auto value = json::parse(member.text);
    if (value.ok()) out.set(member.key, std::move(value).value());
  }
  return out;
}

// The solve's two maps, which a waiting call prints in full on stdout only.
bool is_result_map(std::string_view key) {
  return key == "strategy" || key == "ev";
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
  const bool solve_complete = event == "solve-complete";
  // A finished solve is read once, its maps stepped over, for the summary
  // and for the event line of a waiting call.
  std::optional<std::vector<TopMember>> members;
  if (solve_complete && (progress_bar_ || results_)) members = top_level_members(payload_json);
  if (!progress_bar_ || !solve_complete) {
    fmt::print(events_, "{{\"event\":\"{}\",\"payload\":", event);
    if (results_ && members) {
      // stdout gets the whole payload below; the event line leaves out the
      // maps rather than write hundreds of megabytes a second time.
      put_text(events_, "{");
      bool first = true;
      for (const TopMember& member : *members) {
        if (is_result_map(member.key)) continue;
        if (!first) put_text(events_, ",");
        first = false;
        std::string key;
        json::write_string(key, member.key);
        put_text(events_, key);
        put_text(events_, ":");
        put_text(events_, member.text);
      }
      put_text(events_, "}");
    } else {
      put_text(events_, payload_json);
    }
    put_text(events_, "}\n");
  }
  // A waiting call ends every solve with a readable summary, terminal or not.
  if (members) summarise_solve(scalars_of(*members));
  std::fflush(events_);
  if (results_ && solve_complete) {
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

void CallEventPrinter::summarise_solve(const json::Value& scalars) {
  const json::Value* payload = &scalars;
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
