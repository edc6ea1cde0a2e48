#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/result.h"
#include "json/record.h"

namespace veltraxin::domain {

// A player's range: weight (0..1, the share of the combo in the range) by
// combo key ("KhAs"). A combo is in the range when its weight is above 0.
// The map has no order; writers and fingerprints must not rely on one.
struct PlayerRange {
  std::unordered_map<std::string, double> combos;

  bool operator==(const PlayerRange&) const = default;
};

// The range as one JSON object value ({"combos": {...}}, keys sorted): the
// form the exact fingerprint hashes.
json::Value write_player_range_value(const PlayerRange& range);
// Compact text; the combo keys come out in byte order.
Result<std::string> write_player_range_json(const PlayerRange& range);
// A whole JSON document holding a range.
Result<PlayerRange> parse_player_range_json(std::string_view text);

// Class weights as the range matrix sends them: [["AKs", 0.5], ["QQ", 1]].
using ClassWeightPairs = std::vector<std::pair<std::string, double>>;

// Each element a two-element array of a label (string) and a weight (any
// number).
struct ClassWeightPairsKind {
  using value_type = ClassWeightPairs;
  static constexpr std::string_view expecting = "a sequence";
  static Status read(const json::Value& v, ClassWeightPairs& out);
  static void write(std::string& out, const ClassWeightPairs& pairs);
  static json::Value to_value(const ClassWeightPairs& pairs);
};

}  // namespace veltraxin::domain

namespace veltraxin::json {

// {"combos": {"KhAs": 1.0, ...}}; a label given twice keeps the later weight.
template <>
struct RecordForm<domain::PlayerRange> {
  static constexpr std::string_view name = "PlayerRange";
  static constexpr auto fields = std::make_tuple(required("combos", &domain::PlayerRange::combos));
};

}  // namespace veltraxin::json
