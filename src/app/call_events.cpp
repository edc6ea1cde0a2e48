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
// megabytes): their brackets are counted and their strings stepped over, but
// nothing in them is parsed or checked. Keys and scalars go through the JSON
// reader. Anything out of place gives none.
struct TopMember {
  std::string key;
  std::string_view text;
};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// Past the closing quote of the string whose opening quote is at `at`.
std::optional<std::size_t> end_of_string(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::nullopt;
}

// Past the value that starts at `at`.
std::optional<std::size_t> end_of_value(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const char first = text[at];
  if (first == '"') return end_of_string(text, at);
  if (first != '{' && first != '[') {
    std::size_t i = at;
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' &&
           !is_blank(text[i])) {
      ++i;
    }
    return i;
  }
  std::size_t depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      auto end = end_of_string(text, i);
      if (!end) return std::nullopt;
      i = *end - 1;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<TopMember>> top_level_members(std::string_view text) {
  std::size_t i = skip_blanks(text, 0);
  if (i >= text.size() || text[i] != '{') return std::nullopt;
  i = skip_blanks(text, i + 1);
  std::vector<TopMember> members;
  if (i < text.size() && text[i] == '}') return members;
  for (;;) {
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    const auto key_end = end_of_string(text, i);
    if (!key_end) return std::nullopt;
    auto key = json::parse(text.substr(i, *key_end - i));
    if (!key.ok() || !key->is_string()) return std::nullopt;
    i = skip_blanks(text, *key_end);
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    const std::size_t start = skip_blanks(text, i + 1);
    const auto value_end = end_of_value(text, start);
    if (!value_end || *value_end == start) return std::nullopt;
    members.push_back({key->as_string(), text.substr(start, *value_end - start)});
    i = skip_blanks(text, *value_end);
    if (i >= text.size()) return std::nullopt;
    if (text[i] == '}') return members;
    if (text[i] != ',') return std::nullopt;
    i = skip_blanks(text, i + 1);
  }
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
  const PayloadPiece whole{payload_json};
  return print(event, payload_json, std::span<const PayloadPiece>(&whole, 1));
}

Status CallEventPrinter::emit_pieces(std::string_view event, std::span<const PayloadPiece> pieces) {
  std::string readable;
  for (const PayloadPiece& piece : pieces) readable += piece.bulk ? "null" : piece.text;
  return print(event, readable, pieces);
}

Status CallEventPrinter::print(std::string_view event, std::string_view payload_json,
                               std::span<const PayloadPiece> full) {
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
      for (const PayloadPiece& piece : full) put_text(events_, piece.text);
    }
    put_text(events_, "}\n");
  }
  // A waiting call ends every solve with a readable summary, terminal or not.
  if (members) summarise_solve(scalars_of(*members));
  std::fflush(events_);
  if (results_ && solve_complete) {
    for (const PayloadPiece& piece : full) put_text(results_, piece.text);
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
