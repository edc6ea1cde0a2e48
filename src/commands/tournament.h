#pragma once
// Bodies of the tournament commands that use the database: payout structures
// (the built-in library and the user's own), the inference of a
// tournament's state from its stored hands, and the push/fold spot of one
// imported hand. The command table decodes their arguments and encodes their
// results.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "hand_history/imported_hand.h"
#include "icm/payout_library.h"
#include "persistence/db.h"
#include "tournament/inference.h"
#include "tournament/push_fold_spot.h"
#include "tournament/save_user_structure_input.h"

namespace veltraxin::commands {

// The user's newest structure of this site and format (whatever the buy-in),
// else the built-in match. Never fails: a store failure is logged and the
// built-in library answers.
std::optional<icm::LibraryEntry> lookup_payout_structure(persistence::Database& database,
                                                         std::string_view site,
                                                         std::string_view format,
                                                         std::optional<std::int64_t> buyin_cents);

// Turns the prizes into fractions of their total, largest first, and stores
// them as the user structure "user-{site}-{format}"; answers what was saved.
Result<icm::LibraryEntry> save_user_tournament_structure(
    persistence::Database& database, const tournament::SaveUserStructureInput& input);

// The inference over the tournament's stored hands up to `played_at` (RFC
// 3339; text that does not read as a timestamp means now). Fails only with
// the store's error text.
Result<tournament::InferredTournamentState> infer_tournament_state(persistence::Database& database,
                                                                   std::string_view tournament_id,
                                                                   std::string_view hero_name,
                                                                   std::string_view played_at);

// The hero's preflop all-in decision in `hand` (the hero shoved, or faced a
// shove while still in), or none: a hand that does not fit, or whose replay
// cannot be built, simply has no spot.
std::optional<tournament::PushFoldSpot> detect_push_fold_spot(
    const hand_history::ImportedHand& hand);

}  // namespace veltraxin::commands
