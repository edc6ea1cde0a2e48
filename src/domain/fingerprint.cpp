#include "domain/fingerprint.h"

#include <utility>

#include "core/sha256.h"
#include "json/writer.h"

namespace veltraxin::domain {

json::Value canonicalize_json(const json::Value& value) {
  if (value.is_array()) {
    json::Value::Array elements;
    elements.reserve(value.as_array().size());
    for (const json::Value& element : value.as_array())
      elements.push_back(canonicalize_json(element));
    return json::Value(std::move(elements));
  }
  if (value.is_object()) {
    json::Value::Object members;
    members.reserve(value.as_object().size());
    for (const auto& member : value.as_object()) {
      members.push_back({member.key, canonicalize_json(member.value)});
    }
    // The object constructor orders members by key as byte strings.
    return json::Value(std::move(members));
  }
  return value;
}

std::string hash_canonical_json(const json::Value& value) {
  return sha256_hex(json::to_text(canonicalize_json(value)));
}

std::string compute_solve_config_hash(const json::Value& config) {
  return hash_canonical_json(config);
}

Result<std::string> compute_exact_fingerprint(const SpotConfig& spot, const GameTree& tree,
                                              const PlayerRange& oop_range,
                                              const PlayerRange& ip_range) {
  json::Value ranges = json::Value::object();
  ranges.set("oop", write_player_range_value(oop_range));
  ranges.set("ip", write_player_range_value(ip_range));
  json::Value input = json::Value::object();
  input.set("scope", json::Value(kExactFingerprintScope));
  input.set("spot", write_spot_config_value(spot));
  input.set("tree", json::to_value(tree));
  input.set("ranges", std::move(ranges));
  return hash_canonical_json(input);
}

Result<std::string> compute_family_fingerprint(const SpotConfig& spot) {
  json::Value input = json::Value::object();
  input.set("scope", json::Value(kFamilyFingerprintScope));
  input.set("spot", write_spot_config_value(spot));
  return hash_canonical_json(input);
}

}  // namespace veltraxin::domain
