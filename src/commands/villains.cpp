#include "commands/villains.h"

#include <utility>

#include "persistence/villain_store.h"

namespace veltraxin::commands {

namespace {

Result<std::optional<villains::VillainProfileDetail>> detail_of(
    persistence::Database& db, std::optional<villains::VillainProfile> villain) {
  if (!villain) return std::optional<villains::VillainProfileDetail>();
  VX_TRY(auto stats, persistence::load_villain_stats(db, villain->id));
  return std::optional(villains::make_profile_detail(std::move(*villain), std::move(stats)));
}

}  // namespace

Result<std::optional<villains::VillainProfileDetail>> get_villain_profile(
    persistence::Database& db, std::int64_t id) {
  VX_TRY(auto villain, persistence::load_villain_by_id(db, id));
  return detail_of(db, std::move(villain));
}

Result<std::optional<villains::VillainProfileDetail>> get_villain_profile_by_alias(
    persistence::Database& db, const std::string& site, const std::string& alias) {
  VX_TRY(auto villain, persistence::load_villain_by_alias(db, site, alias));
  return detail_of(db, std::move(villain));
}

Result<std::vector<villains::VillainSummary>> list_villain_profiles(
    persistence::Database& db, const villains::VillainFilter& filter) {
  return persistence::query_villain_rows(db, persistence::build_villain_list_query(filter));
}

std::vector<villains::BucketLeak> detect_bucket_leaks(
    const villains::VillainMatrix& matrix, const std::map<std::string, double>& prior_weights,
    std::uint32_t total_hands, std::optional<std::uint32_t> min_sample) {
  return villains::find_bucket_leaks(matrix, prior_weights, total_hands,
                                     min_sample.value_or(villains::kDefaultLeakMinSample));
}

Result<villains::EquityVsRangeResult> compute_equity_vs_villain_range(
    const std::vector<std::string>& hero_cards, const std::vector<std::string>& board,
    const villains::ClassWeights& villain_range, std::uint32_t iterations, std::uint64_t seed) {
  return villains::compute_equity_vs_range(hero_cards, board, villain_range, iterations, seed);
}

Result<villains::MultiwayEquityResult> compute_multiway_equity_vs_ranges(
    const std::vector<std::string>& hero_cards, const std::vector<std::string>& board,
    const villains::VillainRanges& villain_ranges, std::uint32_t iterations, std::uint64_t seed) {
  return villains::compute_multiway_equity(hero_cards, board, villain_ranges, iterations, seed);
}

}  // namespace veltraxin::commands
