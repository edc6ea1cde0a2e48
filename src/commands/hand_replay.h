#pragma once
// Command bodies of the page's view of one stored hand: the hand, its replay,
// the spot of a replay step, the hands each analysis can use, the links of
// replay steps to solves, and a tournament's prize pool. Thin: each reads or
// writes through the stores and hands the builders' error texts on unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "hand_history/decision_points.h"
#include "hand_history/imported_hand.h"
#include "hand_history/replay.h"
#include "hand_history/spot_from_step.h"
#include "persistence/db.h"
#include "persistence/hand_solve_link.h"
#include "persistence/tournament_store.h"

namespace veltraxin::commands {

// Each of the next three answers none when no hand is stored under `id`.
Result<std::optional<hand_history::ImportedHand>> get_imported_hand(persistence::Database& db,
                                                                    std::string_view id);
Result<std::optional<hand_history::HandReplay>> get_imported_hand_replay(persistence::Database& db,
                                                                         std::string_view id);
Result<std::optional<hand_history::PreparedHandSpot>> prepare_imported_hand_spot(
    persistence::Database& db, std::string_view id, std::uint64_t step_index);

// Every stored hand, in the listing's order; a hand that cannot be replayed
// is simply in neither list.
Result<hand_history::AnalyzableHands> classify_analyzable_hands(persistence::Database& db);

// A second link of the same hand, step and solve answers the first one.
Result<persistence::HandSolveLink> link_imported_hand_solve(
    persistence::Database& db, std::string_view imported_hand_id, std::uint64_t step_index,
    std::string_view solve_id, const std::optional<std::string>& library_record_id);
// Newest first.
Result<std::vector<persistence::HandSolveLink>> list_imported_hand_solve_links(
    persistence::Database& db, std::string_view imported_hand_id);

Result<std::optional<persistence::TournamentPrizePool>> get_tournament_prize_pool(
    persistence::Database& db, std::string_view lobby_id);

// The answer of `link_imported_hand_solve`: the link as JSON text.
std::string encode_hand_solve_link_answer(const persistence::HandSolveLink& link);

}  // namespace veltraxin::commands
