/*
 * Loads stored hands through the imported-hand store and, only when one exists, builds its replay
 * or a step's spot from it. A hand missing from the store answers an empty optional, not an error,
 * so callers can tell "no such hand" apart from a failed load or build. The other commands pass
 * straight through to the scan, solve-link and prize-pool stores.
 */
#include "commands/hand_replay.h"

#include "persistence/imported_hand_scan.h"
#include "persistence/imported_hand_store.h"

namespace veltraxin::commands {

Result<std::optional<hand_history::ImportedHand>> get_imported_hand(persistence::Database& db,
                                                                    std::string_view id) {
  return persistence::load_imported_hand(db, id);
}

Result<std::optional<hand_history::HandReplay>> get_imported_hand_replay(persistence::Database& db,
                                                                         std::string_view id) {
  // The hand is loaded again on each call; no replay is kept between calls.
  VX_TRY(auto hand, persistence::load_imported_hand(db, id));
  if (!hand) return std::optional<hand_history::HandReplay>{};
  // A hand that loads but cannot be replayed fails the call with the builder's error rather than
  // answering none.
  VX_TRY(auto replay, hand_history::build_hand_replay(*hand));
  return std::optional<hand_history::HandReplay>(std::move(replay));
}

Result<std::optional<hand_history::PreparedHandSpot>> prepare_imported_hand_spot(
    persistence::Database& db, std::string_view id, std::uint64_t step_index) {
  VX_TRY(auto hand, persistence::load_imported_hand(db, id));
  if (!hand) return std::optional<hand_history::PreparedHandSpot>{};
  // An out-of-range step_index is left to the spot builder, whose error comes back as is.
  VX_TRY(auto spot, hand_history::build_spot_from_replay_step(*hand, step_index));
  return std::optional<hand_history::PreparedHandSpot>(std::move(spot));
}

Result<hand_history::AnalyzableHands> classify_analyzable_hands(persistence::Database& db) {
  // The replays, the costly part, are built side by side; the ids go into
  // the lists in the store's order.
  hand_history::AnalyzableHands result;
  // classify_hand runs for each stored hand, and the lambda receives the hand and its answer; an
  // error from the scan ends the call with that error.
  VX_CHECK(persistence::scan_imported_hands(
      db, persistence::all_imported_hands_query(), hand_history::classify_hand,
      [&](hand_history::ImportedHand& hand, const hand_history::HandAnalyzability& answer) -> Status {
        // The two flags are checked separately, so one hand can appear in both lists.
        if (answer.comparator) result.comparator.push_back(hand.id);
        if (answer.icm) result.icm.push_back(hand.id);
        return {};
      }));
  return result;
}

Result<persistence::HandSolveLink> link_imported_hand_solve(
    persistence::Database& db, std::string_view imported_hand_id, std::uint64_t step_index,
    std::string_view solve_id, const std::optional<std::string>& library_record_id) {
  // The optional library record id is passed through as given, absent or not.
  return persistence::save_hand_solve_link(db, imported_hand_id, step_index, solve_id,
                                           library_record_id);
}

Result<std::vector<persistence::HandSolveLink>> list_imported_hand_solve_links(
    persistence::Database& db, std::string_view imported_hand_id) {
  return persistence::load_hand_solve_links(db, imported_hand_id);
}

Result<std::optional<persistence::TournamentPrizePool>> get_tournament_prize_pool(
    persistence::Database& db, std::string_view lobby_id) {
  return persistence::load_prize_pool(db, lobby_id);
}

std::string encode_hand_solve_link_answer(const persistence::HandSolveLink& link) {
  return persistence::write_hand_solve_link_json(link);
}

}  // namespace veltraxin::commands
