/*
 * Ties ImportedHand and its enumerations to the json record engine: reading and writing go through
 * json::from_text and json::to_text, and each name function returns the enumeration's JSON
 * spelling through json::Kind.
 */
#include "hand_history/imported_hand.h"

namespace veltraxin::hand_history {

Result<ImportedHand> parse_imported_hand_json(std::string_view text) {
  return json::from_text<ImportedHand>(text);
}

std::string write_imported_hand_json(const ImportedHand& hand) {
  return json::to_text(hand);
}

std::string_view poker_room_name(PokerRoom room) {
  return json::Kind<PokerRoom>::name_of(room);
}

std::string_view game_type_name(ImportedGameType game_type) {
  return json::Kind<ImportedGameType>::name_of(game_type);
}

std::string_view tournament_sub_format_name(TournamentSubFormat sub_format) {
  return json::Kind<TournamentSubFormat>::name_of(sub_format);
}

std::string_view action_street_name(ActionStreet street) {
  return json::Kind<ActionStreet>::name_of(street);
}

}  // namespace veltraxin::hand_history
