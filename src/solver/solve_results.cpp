/*
 * Reads and writes the strategy map's inner action-frequency maps, whose JSON keys are action
 * indexes written in decimal inside quotes, and wraps whole strategy and EV maps to and from JSON
 * text. index_of turns a key into its index or into an error message. The streamed reader and the
 * tree reader share it, so both report the same error for the same key. write emits entries in the
 * map's own iteration order, while to_value sorts them by key text.
 */
#include "solver/solve_results.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace veltraxin::solver {

// The whole key is first parsed as an unsigned integer; only on failure is a message chosen. For
// example, "1.5" is reported as a float, "18446744073709551616" as an integer out of range, and
// "1x" gets the generic message.
Result<std::uint64_t> ActionFrequencyMapKind::index_of(std::string_view key) {
  if (key.empty() || !(key[0] == '-' || (key[0] >= '0' && key[0] <= '9'))) {
    return make_error("invalid value: expected key to be a number in quotes");
  }
  // A leading minus passes the first check, but it can never be a u64, so it is refused before any
  // parsing.
  if (key[0] == '-') {
    return make_error(json::invalid_value("integer `" + std::string(key) + "`", "u64"));
  }
  std::uint64_t index = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
  if (ec == std::errc() && end == key.data() + key.size()) return index;
  // A fractional or exponent message is given only when the whole key parses as a double;
  // otherwise the key falls through to the checks below.
  if (key.find_first_of(".eE") != std::string_view::npos) {
    double fractional = 0.0;
    const auto [fend, fec] = std::from_chars(key.data(), key.data() + key.size(), fractional);
    if (fec == std::errc() && fend == key.data() + key.size()) {
      return make_error(json::invalid_type(json::describe_float(fractional), "u64"));
    }
  }
  if (ec == std::errc::result_out_of_range) {
    return make_error(json::invalid_value("integer `" + std::string(key) + "`", "u64"));
  }
  return make_error("invalid value: expected key to be a number in quotes");
}

Status ActionFrequencyMapKind::read(json::TextReader& r, value_type& out) {
  if (r.peek_ws() != '{') return r.invalid_type_here(expecting);
  VX_CHECK(r.enter());
  r.bump();
  out.clear();
  bool first = true;
  std::string key;
  for (;;) {
    bool more;
    VX_CHECK(r.next_key(first, more, key));
    if (!more) break;
    const auto index = index_of(key);
    // The message comes from index_of and is reported at the reader's current position.
    if (!index) return r.error_here(index.error().message);
    VX_CHECK(r.object_colon());
    double value = 0.0;
    VX_CHECK(json::read_as<json::Kind<double>>(r, value));
    // A repeated key keeps its last value, since insert_or_assign overwrites.
    out.insert_or_assign(*index, value);
  }
  VX_CHECK(r.end_object());
  r.leave();
  return {};
}

// Entries come out in the unordered map's iteration order, not sorted as in to_value.
void ActionFrequencyMapKind::write(std::string& out, const value_type& v) {
  out += '{';
  bool first = true;
  for (const auto& [index, frequency] : v) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += std::to_string(index);
    out += "\":";
    json::Kind<double>::write(out, frequency);
  }
  out += '}';
}

json::Value ActionFrequencyMapKind::to_value(const value_type& v) {
  // Keys as decimal texts, in byte order ("0", "1", "10", "2", ...).
  std::vector<std::pair<std::string, double>> entries;
  entries.reserve(v.size());
  for (const auto& [index, frequency] : v) entries.emplace_back(std::to_string(index), frequency);
  // Keys are unique, so the pair comparison orders the entries by their text alone.
  std::sort(entries.begin(), entries.end());
  json::Value::Object members;
  members.reserve(entries.size());
  for (const auto& [key, frequency] : entries) {
    members.push_back({key, json::Kind<double>::to_value(frequency)});
  }
  return json::Value(std::move(members));
}

// Each call makes two fresh shared strings, so the results of separate calls share nothing.
SolveResultTexts empty_result_texts() {
  return {std::make_shared<const std::string>("{\"data\":{}}"),
          std::make_shared<const std::string>("{\"data\":{}}")};
}

std::string write_strategy_map_json(const StrategyMap& map) {
  return json::to_text(map);
}
std::string write_ev_map_json(const EVMap& map) {
  return json::to_text(map);
}

Result<StrategyMap> parse_strategy_map_json(std::string_view text) {
  return json::from_text<StrategyMap>(text);
}

Result<EVMap> parse_ev_map_json(std::string_view text) {
  return json::from_text<EVMap>(text);
}

}  // namespace veltraxin::solver
