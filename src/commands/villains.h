#pragma once
// Opponent-profile commands: villain profiles, statistics and the villain
// list, the hero's and a villain's range matrices, the hands behind a matrix
// cell, leak reports of a matrix, and equity of the hero's cards against
// villain ranges. Each runs to its end on the thread that serves the command;
// store errors come back with their text unchanged. A command that needs the
// stored hands loads and decodes them once and makes one pass over them.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "persistence/db.h"
#include "villains/bucket_leaks.h"
#include "villains/combo_occurrences.h"
#include "villains/equity_calculator.h"
#include "villains/villain_matrix.h"
#include "villains/villain_profile.h"

namespace veltraxin::commands {

Result<villains::VillainMatrix> get_hero_matrix(persistence::Database& db,
                                                const std::string& hero_alias,
                                                const std::optional<std::string>& position,
                                                villains::PreflopScenario scenario);

Result<std::vector<villains::HeroAlias>> list_hero_aliases(persistence::Database& db);

// None when no villain has the id; the pooled anonymous villain answers the
// empty matrix without reading a hand.
Result<std::optional<villains::VillainMatrix>> get_villain_matrix(
    persistence::Database& db, std::int64_t villain_id, const std::optional<std::string>& position,
    villains::PreflopScenario scenario);

// Recomputes and stores the villain's statistics; none when no villain has
// the id (nothing is written then).
Result<std::optional<villains::VillainStats>> refresh_villain_stats(persistence::Database& db,
                                                                    std::int64_t id);

Result<std::vector<villains::ComboOccurrence>> get_hero_combo_occurrences(
    persistence::Database& db, const std::string& hero_alias, const std::string& combo_label);

// Empty for an unknown id and for the anonymous villain.
Result<std::vector<villains::ComboOccurrence>> get_villain_combo_occurrences(
    persistence::Database& db, std::int64_t villain_id, const std::string& combo_label);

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
