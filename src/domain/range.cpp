/*
 * Connects ranges and class-weight lists to the JSON layer: a PlayerRange goes through the generic
 * record form declared with it, while ClassWeightPairs has its own reader and writer that walk the
 * outer array and each two-element pair by hand.
 */
#include "domain/range.h"

namespace veltraxin::domain {

json::Value write_player_range_value(const PlayerRange& range) {
  return json::to_value(range);
}

Result<std::string> write_player_range_json(const PlayerRange& range) {
  return json::to_text(range);
}

Result<PlayerRange> parse_player_range_json(std::string_view text) {
  return json::from_text<PlayerRange>(text);
}

namespace {

constexpr std::string_view kPairExpecting = "a tuple of size 2";

// Checks run in order: a short pair fails before any read, then both elements are read, and only
// then is extra length refused, so ["AKs", 0.5, 1] gives a length error for 3 while ["AKs", "x",
// 1] fails on the weight first.
Status read_class_weight_pair(const json::Value& element, std::pair<std::string, double>& out) {
  if (!element.is_array()) {
    return Error{json::invalid_type(json::describe(element), kPairExpecting)};
  }
  const json::Value::Array& items = element.as_array();
  if (items.size() < 2) return Error{json::invalid_length(items.size(), kPairExpecting)};
  VX_CHECK(json::Kind<std::string>::read(items[0], out.first));
  VX_CHECK(json::Kind<double>::read(items[1], out.second));
  if (items.size() > 2) return Error{json::invalid_length(items.size(), "fewer elements in array")};
  return {};
}

}  // namespace

Status ClassWeightPairsKind::read(const json::Value& v, ClassWeightPairs& out) {
  if (!v.is_array()) return Error{json::invalid_type(json::describe(v), expecting)};
  ClassWeightPairs pairs;
  pairs.reserve(json::cautious_reserve<ClassWeightPairs::value_type>(v.as_array().size()));
  for (const json::Value& element : v.as_array()) {
    std::pair<std::string, double> pair;
    VX_CHECK(read_class_weight_pair(element, pair));
    pairs.push_back(std::move(pair));
  }
  // Pairs build up in a local vector and are moved in only at the end, so a failed element leaves
  // `out` as it was.
  out = std::move(pairs);
  return {};
}

void ClassWeightPairsKind::write(std::string& out, const ClassWeightPairs& pairs) {
  json::write_value(out, to_value(pairs));
}

json::Value ClassWeightPairsKind::to_value(const ClassWeightPairs& pairs) {
  json::Value::Array elements;
  elements.reserve(pairs.size());
  for (const auto& [label, weight] : pairs) {
    elements.push_back(
        json::Value(json::Value::Array{json::Value(label), json::F64Kind::to_value(weight)}));
  }
  return json::Value(std::move(elements));
}

}  // namespace veltraxin::domain
