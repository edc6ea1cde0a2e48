// Command wrappers of the family: opponent profiles, hero matrices and equity against ranges.
// Each decodes its arguments in the table's order, fetches the database after
// them, and hands the body's value or error text back unchanged.

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/villains.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace veltraxin::app {

namespace {

using Cards = std::vector<std::string>;
using Weights = std::map<std::string, double>;

// Hands the shared database pointer to call.need with the label "Database". Every body that reads
// profiles or matrices calls it after its arguments, so argument errors come first.
Result<std::reference_wrapper<persistence::Database>> database_of(const CommandCall& call) {
  return call.need(call.state().database, "Database");
}

// Profiles can be looked up by numeric id or by a site and alias pair. Each form writes the body's
// detail as JSON.
void add_profile_commands(CommandTable& table) {
  table.set_body("list_villain_profiles", [](CommandCall& call) -> Result<std::string> {
    // Uses arg, not optional_arg, so a missing filter fails the call, unlike the solve-library
    // listing.
    VX_TRY(auto filter, call.arg<villains::VillainFilter>("filter"));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto rows, commands::list_villain_profiles(db, filter));
    return write_json(rows);
  });
  table.set_body("get_villain_profile", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto id, call.arg<std::int64_t>("id"));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto detail, commands::get_villain_profile(db, id));
    return write_json(detail);
  });
  table.set_body("get_villain_profile_by_alias", [](CommandCall& call) -> Result<std::string> {
    // Site is decoded before alias, and both are required strings.
    VX_TRY(auto site, call.arg<std::string>("site"));
    VX_TRY(auto alias, call.arg<std::string>("alias"));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto detail, commands::get_villain_profile_by_alias(db, site, alias));
    return write_json(detail);
  });
}

void add_hand_reading_commands(CommandTable& table) {
  // Takes no arguments, so a missing database is the only input that can fail it.
  table.set_body("list_hero_aliases", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto aliases, commands::list_hero_aliases(db));
    return write_json(aliases);
  });
  table.set_body("get_hero_matrix", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto hero_alias, call.arg<std::string>("heroAlias"));
    // Position is optional and passed on as nullopt when absent, while the scenario is required.
    // The villain matrix below follows the same pattern, keyed by a numeric villain id instead of
    // an alias.
    VX_TRY(auto position, call.optional_arg<std::string>("position"));
    VX_TRY(auto scenario, call.arg<villains::PreflopScenario>("scenario"));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto matrix, commands::get_hero_matrix(db, hero_alias, position, scenario));
    return write_json(matrix);
  });
  table.set_body("get_hero_combo_occurrences", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto hero_alias, call.arg<std::string>("heroAlias"));
    VX_TRY(auto combo_label, call.arg<std::string>("comboLabel"));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto occurrences, commands::get_hero_combo_occurrences(db, hero_alias, combo_label));
    return write_json(occurrences);
  });
  // Recomputes a villain's stats from the id and returns the stats it produced.
  table.set_body("refresh_villain_stats", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto id, call.arg<std::int64_t>("id"));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto stats, commands::refresh_villain_stats(db, id));
    return write_json(stats);
  });
  table.set_body("get_villain_matrix", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto villain_id, call.arg<std::int64_t>("villainId"));
    VX_TRY(auto position, call.optional_arg<std::string>("position"));
    VX_TRY(auto scenario, call.arg<villains::PreflopScenario>("scenario"));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto matrix, commands::get_villain_matrix(db, villain_id, position, scenario));
    return write_json(matrix);
  });
  table.set_body("get_villain_combo_occurrences", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto villain_id, call.arg<std::int64_t>("villainId"));
    VX_TRY(auto combo_label, call.arg<std::string>("comboLabel"));
    VX_TRY(auto db, database_of(call));
    VX_TRY(auto occurrences, commands::get_villain_combo_occurrences(db, villain_id, combo_label));
    return write_json(occurrences);
  });
}

// None of these bodies ask for the database, so they work without it and fail only on arguments or
// computation.
void add_range_tool_commands(CommandTable& table) {
  table.set_body("detect_bucket_leaks", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto matrix, call.arg<villains::VillainMatrix>("matrix"));
    VX_TRY(auto prior_weights, call.arg<Weights>("priorWeights"));
    VX_TRY(auto total_hands, call.arg<std::uint32_t>("totalHands"));
    // minSample is the only optional input. detect_bucket_leaks is written straight out with no
    // VX_TRY, so it cannot fail past this point.
    VX_TRY(auto min_sample, call.optional_arg<std::uint32_t>("minSample"));
    return write_json(commands::detect_bucket_leaks(matrix, prior_weights, total_hands, min_sample));
  });
  table.set_body("compute_equity_vs_villain_range", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto hero_cards, call.arg<Cards>("heroCards"));
    VX_TRY(auto board, call.arg<Cards>("board"));
    VX_TRY(auto villain_range, call.arg<Weights>("villainRange"));
    // Iterations and seed are required and passed through unchanged to the equity computation.
    VX_TRY(auto iterations, call.arg<std::uint32_t>("iterations"));
    VX_TRY(auto seed, call.arg<std::uint64_t>("seed"));
    VX_TRY(auto result, commands::compute_equity_vs_villain_range(hero_cards, board, villain_range,
                                                                  iterations, seed));
    return write_json(result);
  });
  // Same argument order as the single-villain form, but villainRanges holds several ranges instead
  // of one weight map.
  table.set_body("compute_multiway_equity_vs_ranges", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto hero_cards, call.arg<Cards>("heroCards"));
    VX_TRY(auto board, call.arg<Cards>("board"));
    VX_TRY(auto villain_ranges, call.arg<villains::VillainRanges>("villainRanges"));
    VX_TRY(auto iterations, call.arg<std::uint32_t>("iterations"));
    VX_TRY(auto seed, call.arg<std::uint64_t>("seed"));
    VX_TRY(auto result, commands::compute_multiway_equity_vs_ranges(hero_cards, board,
                                                                    villain_ranges, iterations, seed));
    return write_json(result);
  });
}

}  // namespace

// Profiles, then hand reading, then range tools. Each family registers its commands by name.
void add_villain_commands(CommandTable& table) {
  add_profile_commands(table);
  add_hand_reading_commands(table);
  add_range_tool_commands(table);
}

}  // namespace veltraxin::app
