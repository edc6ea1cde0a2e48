#pragma once
// Spot fingerprints: SHA-256, as 64 lower-case hex digits, of a canonical
// JSON text (objects' keys in byte order at every level, compact, the
// writer's number and string rules). The solve library is keyed by them and
// every producer must write the same bytes, so hashing always goes through
// the JSON value forms, never the stored text forms (whose keys stand in
// declaration order).
//   exact:  {"ranges":{"ip":...,"oop":...},"scope":"solve_exact_v2","spot":...,"tree":...}
//   family: {"scope":"solve_family_v1","spot":...}
#include <string>
#include <string_view>

#include "core/result.h"
#include "domain/game_tree.h"
#include "domain/range.h"
#include "domain/spot.h"
#include "json/value.h"

namespace veltraxin::domain {

inline constexpr std::string_view kExactFingerprintScope = "solve_exact_v2";
inline constexpr std::string_view kFamilyFingerprintScope = "solve_family_v1";

// The value with every object's members in key order, recursively. The
// depth is that of the value, which the JSON reader bounds for outside input.
json::Value canonicalize_json(const json::Value& value);

// SHA-256 of the canonical text of the value.
std::string hash_canonical_json(const json::Value& value);

// The page's configuration hash: hash_canonical_json of the value as the JSON
// reader gave it (integers stay integers, doubles stay doubles).
std::string compute_solve_config_hash(const json::Value& config);

// Names one spot solved with one tree and one pair of ranges. Swapping the
// ranges changes it: they are hashed under their sides' names.
Result<std::string> compute_exact_fingerprint(const SpotConfig& spot, const GameTree& tree,
                                              const PlayerRange& oop_range,
                                              const PlayerRange& ip_range);

// Names one spot alone, whatever tree or ranges it was solved with.
Result<std::string> compute_family_fingerprint(const SpotConfig& spot);

}  // namespace veltraxin::domain
