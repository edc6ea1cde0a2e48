// What the folder watcher does with one changed file's text: parse it with
// the registered parsers, store the hands not stored yet and record their
// opponents. The database's uniqueness on room and hand number turns every
// hand read before into a duplicate, so re-reading a whole file only ever
// adds its new hands, and only those count as sightings.

#include "commands/hh_watcher.h"

#include "core/clock.h"
#include "core/log.h"
#include "hand_history/imported_hand.h"
#include "hand_history/parser_registry.h"
#include "persistence/imported_hand_store.h"
#include "persistence/villain_sightings.h"

namespace veltraxin::commands {

FileCapture capture_new_hands(persistence::Database& database, std::string_view text) {
  FileCapture captured;
  static const hand_history::ParserRegistry registry = hand_history::build_parser_registry();
  auto parsed = hand_history::parse_with_registered_parsers(registry, text);
  if (!parsed) return captured;  // not a hand history (a summary, a note): nothing to take
  for (hand_history::ImportedHand& hand : parsed->hands) {
    hand.source = hand_history::HandHistorySource::RealtimeCapture;
    auto stored = persistence::save_imported_hand(database, hand);
    if (!stored) {
      captured.error = "insert " + hand.hand_id + ": " + stored.error().message;
      continue;
    }
    if (!*stored) continue;
    // A sighting that does not store costs only the opponent's count: the
    // hand itself is stored and is announced all the same.
    auto sightings = persistence::aggregate_villains_from_hand(database, hand, now_utc());
    if (!sightings) {
      VX_WARN("veltraxin_lib::hand_history::watcher",
              "villain aggregator (watcher) failed for hand {}: {}", hand.hand_id,
              sightings.error().message);
    }
    captured.new_hands.push_back(hand_history::write_imported_hand_json(hand));
  }
  return captured;
}

}  // namespace veltraxin::commands
