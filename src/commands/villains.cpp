/*
 * Runs the opponent-profile commands against the store. Each command that needs hands streams
 * every imported hand through for_each_stored_hand into its own accumulator (a matrix, a stat
 * tally, an occurrence list) given the alias, then finishes it, sorting occurrences newest first.
 * Villain lookups for matrices and occurrences go through named_villain, so the pooled anonymous
 * alias is turned away before any hand is read. Profile reads pair the stored profile with its
 * stored statistics, and the leak and equity commands forward to the villains library.
 */
#include "commands/villains.h"

#include <utility>
#include <vector>

#include "core/log.h"
#include "persistence/imported_hand_scan.h"
#include "persistence/villain_store.h"
#include "villains/combo_occurrences.h"
#include "villains/hero_aliases.h"
#include "villains/villain_matrix.h"
#include "villains/villain_stats.h"

namespace veltraxin::commands {

namespace {

// An absent profile yields an empty optional without reading statistics; otherwise a failed
// statistics load fails the whole read.
Result<std::optional<villains::VillainProfileDetail>> detail_of(
    persistence::Database& db, std::optional<villains::VillainProfile> villain) {
  if (!villain) return std::optional<villains::VillainProfileDetail>();
  VX_TRY(auto stats, persistence::load_villain_stats(db, villain->id));
  return std::optional(villains::make_profile_detail(std::move(*villain), std::move(stats)));
}

constexpr std::string_view kLogTarget = "veltraxin_lib::commands::villains";

// The villain by id, when he has hands of his own to look at: none for an
// unknown id, and none (with `anonymous` set) for the pooled alias of unnamed
// players, whose hands belong to nobody in particular.
struct NamedVillain {
  std::optional<villains::VillainProfile> profile;
  bool anonymous = false;
};

// Every stored hand handed to `add` in the store's order; a row that does not
// decode fails the command as the whole list's read would.
template <class Add>
Status for_each_stored_hand(persistence::Database& db, Add&& add) {
  // Every command uses the same all-hands query, so each pass reads the whole store whatever hero
  // or villain is asked for.
  return persistence::for_each_imported_hand(db, persistence::all_imported_hands_query(), add);
}

// Three outcomes: an unknown id gives no profile with anonymous false, the pooled alias gives no
// profile with anonymous true, any other villain carries his profile.
Result<NamedVillain> named_villain(persistence::Database& db, std::int64_t id) {
  VX_TRY(auto villain, persistence::load_villain_by_id(db, id));
  if (!villain) return NamedVillain{};
  if (villain->is_anonymous) return NamedVillain{std::nullopt, true};
  return NamedVillain{std::move(villain), false};
}

}  // namespace

Result<villains::VillainMatrix> get_hero_matrix(persistence::Database& db,
                                                const std::string& hero_alias,
                                                const std::optional<std::string>& position,
                                                villains::PreflopScenario scenario) {
  // The matrix starts empty for the requested position and scenario, so a store without hands
  // still answers a well-formed matrix.
  villains::VillainMatrix matrix = villains::empty_matrix(position, scenario);
  VX_CHECK(for_each_stored_hand(db, [&](const hand_history::ImportedHand& hand) {
    villains::add_hero_hand(matrix, hand, hero_alias);
  }));
  return matrix;
}

Result<std::vector<villains::HeroAlias>> list_hero_aliases(persistence::Database& db) {
  villains::HeroAliasTally tally;
  // The tally sees every hand before aliases() is asked, so the list covers the whole store.
  VX_CHECK(for_each_stored_hand(db, [&](const hand_history::ImportedHand& hand) { tally.add(hand); }));
  return tally.aliases();
}

Result<std::optional<villains::VillainMatrix>> get_villain_matrix(
    persistence::Database& db, std::int64_t villain_id, const std::optional<std::string>& position,
    villains::PreflopScenario scenario) {
  VX_TRY(auto villain, named_villain(db, villain_id));
  // The anonymous test must come first: that villain's profile is also empty, and testing the
  // profile first would answer none instead of the empty matrix.
  if (villain.anonymous) return std::optional(villains::empty_matrix(position, scenario));
  if (!villain.profile) return std::optional<villains::VillainMatrix>();
  villains::VillainMatrix matrix = villains::empty_matrix(position, scenario);
  VX_CHECK(for_each_stored_hand(db, [&](const hand_history::ImportedHand& hand) {
    villains::add_villain_hand(matrix, hand, villain.profile->alias);
  }));
  return std::optional(std::move(matrix));
}

Result<std::optional<villains::VillainStats>> refresh_villain_stats(persistence::Database& db,
                                                                    std::int64_t id) {
  // Loads directly rather than through named_villain, because the anonymous villain still gets a
  // statistics row written.
  VX_TRY(auto villain, persistence::load_villain_by_id(db, id));
  if (!villain) return std::optional<villains::VillainStats>();
  // One instant, taken before the pass over hands, stamps the row.
  const Timestamp now = now_utc();
  villains::VillainStats stats;
  if (villain->is_anonymous) {
    // The pooled alias mixes many players: a statistic of it would describe nobody.
    stats.villain_id = villain->id;
    stats.updated_at = now;
  } else {
    villains::VillainStatCounts counts;
    VX_CHECK(for_each_stored_hand(db, [&](const hand_history::ImportedHand& hand) {
      villains::count_villain_hand(counts, hand, villain->alias);
    }));
    stats = villains::villain_stats_from_counts(counts, villain->id, now);
  }
  // Reached by both branches, so the row is inserted or updated for known villains, anonymous
  // included.
  VX_CHECK(persistence::upsert_villain_stats_row(db, stats));
  VX_DEBUG(kLogTarget, "Villain stats refreshed: id={} sample={}", stats.villain_id,
           stats.sample_size);
  return std::optional(std::move(stats));
}

Result<std::vector<villains::ComboOccurrence>> get_hero_combo_occurrences(
    persistence::Database& db, const std::string& hero_alias, const std::string& combo_label) {
  std::vector<villains::ComboOccurrence> occurrences;
  VX_CHECK(for_each_stored_hand(db, [&](const hand_history::ImportedHand& hand) {
    villains::add_hero_combo_occurrence(occurrences, hand, hero_alias, combo_label);
  }));
  // Hands arrive in the store's order, hence the sort after the pass.
  villains::sort_newest_first(occurrences);
  return occurrences;
}

Result<std::vector<villains::ComboOccurrence>> get_villain_combo_occurrences(
    persistence::Database& db, std::int64_t villain_id, const std::string& combo_label) {
  VX_TRY(auto villain, named_villain(db, villain_id));
  // Unknown and anonymous villains both lack a profile, so both get an empty list, whereas
  // get_villain_matrix tells them apart.
  if (!villain.profile) return std::vector<villains::ComboOccurrence>();
  std::vector<villains::ComboOccurrence> occurrences;
  VX_CHECK(for_each_stored_hand(db, [&](const hand_history::ImportedHand& hand) {
    villains::add_villain_combo_occurrence(occurrences, hand, villain.profile->alias, combo_label);
  }));
  villains::sort_newest_first(occurrences);
  return occurrences;
}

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
  // The filter becomes one query over villain rows; no hands are read.
  return persistence::query_villain_rows(db, persistence::build_villain_list_query(filter));
}

std::vector<villains::BucketLeak> detect_bucket_leaks(
    const villains::VillainMatrix& matrix, const std::map<std::string, double>& prior_weights,
    std::uint32_t total_hands, std::optional<std::uint32_t> min_sample) {
  // An explicit 0 is passed through as given; only an absent value takes the default threshold.
  return villains::find_bucket_leaks(matrix, prior_weights, total_hands,
                                     min_sample.value_or(villains::kDefaultLeakMinSample));
}

Result<villains::EquityVsRangeResult> compute_equity_vs_villain_range(
    const std::vector<std::string>& hero_cards, const std::vector<std::string>& board,
    const villains::ClassWeights& villain_range, std::uint32_t iterations, std::uint64_t seed) {
  // Card strings and ranges are parsed and checked by the library, and its error comes back
  // unchanged.
  return villains::compute_equity_vs_range(hero_cards, board, villain_range, iterations, seed);
}

Result<villains::MultiwayEquityResult> compute_multiway_equity_vs_ranges(
    const std::vector<std::string>& hero_cards, const std::vector<std::string>& board,
    const villains::VillainRanges& villain_ranges, std::uint32_t iterations, std::uint64_t seed) {
  return villains::compute_multiway_equity(hero_cards, board, villain_ranges, iterations, seed);
}

}  // namespace veltraxin::commands
