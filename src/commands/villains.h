#pragma once
// Opponent-profile commands: villain profiles and the villain list, leak
// reports of a range matrix, and equity of the hero's cards against villain
// ranges. Each runs to its end on the thread that serves the command; store
// errors come back with their text unchanged.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "persistence/db.h"
#include "villains/bucket_leaks.h"
#include "villains/equity_calculator.h"
#include "villains/villain_matrix.h"
#include "villains/villain_profile.h"

namespace veltraxin::commands {

Result<std::optional<villains::VillainProfileDetail>> get_villain_profile(
    persistence::Database& db, std::int64_t id);

// Site and alias compared exactly.
Result<std::optional<villains::VillainProfileDetail>> get_villain_profile_by_alias(
    persistence::Database& db, const std::string& site, const std::string& alias);

Result<std::vector<villains::VillainSummary>> list_villain_profiles(
    persistence::Database& db, const villains::VillainFilter& filter);

// `min_sample` none means 10.
std::vector<villains::BucketLeak> detect_bucket_leaks(
    const villains::VillainMatrix& matrix, const std::map<std::string, double>& prior_weights,
    std::uint32_t total_hands, std::optional<std::uint32_t> min_sample);

Result<villains::EquityVsRangeResult> compute_equity_vs_villain_range(
    const std::vector<std::string>& hero_cards, const std::vector<std::string>& board,
    const villains::ClassWeights& villain_range, std::uint32_t iterations, std::uint64_t seed);

Result<villains::MultiwayEquityResult> compute_multiway_equity_vs_ranges(
    const std::vector<std::string>& hero_cards, const std::vector<std::string>& board,
    const villains::VillainRanges& villain_ranges, std::uint32_t iterations, std::uint64_t seed);

}  // namespace veltraxin::commands
