/*
 * Plain value types, each with defaulted equality, nest into ImportedHand. The specialisations in
 * veltraxin::json give each enumeration its list of names, and each record its name and field
 * table. The record engine reads and writes a type only through that table, with every key marked
 * required, optional or defaulted. A member with no table entry is therefore never stored. A
 * required key added later would make every stored row that lacks it fail to read.
 */
#pragma once
// One parsed hand of a hand history, as it is stored, listed, replayed and
// analysed, and the JSON form of it and of everything nested in it, declared
// once for the record engine.
//
// The form is fixed by stored data as much as by the page: `hand_json` holds
// it, and the migrations read "$.game_type" and "$.bounties" out of stored
// rows. Every key is always written, a none as null; the reader takes an
// absent optional key as none and requires the rest (see the field tables).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "json/record.h"
#include "json/timestamp.h"

namespace veltraxin::hand_history {

// Each enumeration's values are paired with the names array of its EnumForm below, in declaration
// order, so reordering enumerators changes the name a value is written as.
enum class PokerRoom : std::uint8_t { PokerStars, Winamax, Unknown };
enum class HandImportStatus : std::uint8_t { Parsed, Failed };
enum class HandHistorySource : std::uint8_t { Imported, RealtimeCapture };
enum class ImportedGameType : std::uint8_t { Cash, Tournament, SitAndGo, SpinAndGo, Unknown };
enum class TournamentSubFormat : std::uint8_t { MttRegular, Pko, Knockout, Satellite };
// Showdown and Summary come after River; HandWalk keeps actions for the first four streets only,
// Preflop to River.
enum class ActionStreet : std::uint8_t { Preflop, Flop, Turn, River, Showdown, Summary };

struct ImportedPlayer {
  // None when the hand gives the player no seat number; the JSON key may then be null or absent.
  std::optional<std::uint8_t> seat;
  std::string name;
  bool operator==(const ImportedPlayer&) const = default;
};

struct ImportedPosition {
  std::string player_name;
  std::string position;
  bool operator==(const ImportedPosition&) const = default;
};

// Stacks, bounties and antes share one form; they are kept as three types so
// that list errors name the record they were reading ("struct ImportedAnte").
template <class Tag>
struct PlayerAmount {
  // A Tag adds nothing but the record name that RecordForm reads. The three aliases share one
  // layout but are distinct types, so an ImportedStack cannot be passed where an ImportedAnte is
  // wanted.
  std::string player_name;
  double amount = 0.0;
  bool operator==(const PlayerAmount&) const = default;
};
// Each name here becomes the RecordForm name of its alias, and list errors quote it.
struct StackTag {
  static constexpr std::string_view name = "ImportedStack";
};
struct BountyTag {
  static constexpr std::string_view name = "ImportedBounty";
};
struct AnteTag {
  static constexpr std::string_view name = "ImportedAnte";
};
using ImportedStack = PlayerAmount<StackTag>;
using ImportedBounty = PlayerAmount<BountyTag>;
using ImportedAnte = PlayerAmount<AnteTag>;

struct SatelliteMeta {
  // Required when reading; seat_value_cents, a whole number of cents, may be missing.
  std::uint32_t seats_paid = 0;
  std::optional<std::uint32_t> seat_value_cents;
  bool operator==(const SatelliteMeta&) const = default;
};

struct ImportedBlindLevel {
  // Both stay 0.0 until a parser sets them, yet the keys are required when a stored hand is read.
  double small_blind = 0.0;
  double big_blind = 0.0;
  std::optional<std::string> currency;
  bool operator==(const ImportedBlindLevel&) const = default;
};

// `action` is the verb as the parser names it ("post_sb", "raise", ...);
// `amount` what the line states, `total_amount` the "to" figure of a raise.
struct ImportedAction {
  std::string player_name;
  std::string action;
  // None when the line writes no amount, or when the amount did not read and ActionRead::amount_of
  // left it out.
  std::optional<double> amount;
  std::optional<double> total_amount;
  // The line the action was read from, kept so that a stored action can be checked against its
  // source text.
  std::string raw;
  bool operator==(const ImportedAction&) const = default;
};

struct ImportedStreetActions {
  // Names the street these actions belong to; the list itself carries no order beyond what the
  // parser appended.
  ActionStreet street = ActionStreet::Preflop;
  std::vector<ImportedAction> actions;
  bool operator==(const ImportedStreetActions&) const = default;
};

struct ShownHoleCards {
  std::string player_name;
  std::vector<std::string> cards;
  bool operator==(const ShownHoleCards&) const = default;
};

struct ImportedShowdown {
  // Filled from HandWalk::shown and summary_lines by hand_from_walk.
  std::vector<ShownHoleCards> shown_hole_cards;
  std::vector<std::string> summary_lines;
  bool operator==(const ImportedShowdown&) const = default;
};

struct ImportedResult {
  // Every figure is optional because a hand may not print it; none is written as null rather than
  // as 0.
  std::optional<double> hero_net;
  std::optional<std::string> currency;
  std::optional<double> total_pot;
  std::optional<double> rake;
  std::optional<double> collected;
  bool operator==(const ImportedResult&) const = default;
};

struct ImportedHand {
  std::string id;
  PokerRoom room = PokerRoom::Unknown;
  std::string hand_id;
  std::string hero_name;
  ImportedGameType game_type = ImportedGameType::Unknown;
  std::optional<std::string> tournament_id;
  std::optional<TournamentSubFormat> tournament_subformat;
  std::string stakes;
  // Value-initialised, so a hand whose date was never read holds the zero Timestamp.
  Timestamp date{};
  std::optional<std::string> table_name;
  std::vector<ImportedPlayer> players;
  std::vector<ImportedPosition> positions;
  ImportedBlindLevel blinds;
  std::vector<ImportedAnte> antes;
  std::vector<ImportedStack> stacks;
  std::vector<ImportedBounty> bounties;
  std::optional<SatelliteMeta> satellite_meta;
  std::vector<std::string> hero_cards;
  std::vector<std::string> board;
  std::vector<ImportedStreetActions> actions_by_street;
  // None and an ImportedShowdown with empty lists are different values, and both compare and store
  // as different forms.
  std::optional<ImportedShowdown> showdown;
  ImportedResult result;
  std::string raw_text;
  std::string parser_version;
  // A hand starts out Parsed; Failed has to be set explicitly.
  HandImportStatus import_status = HandImportStatus::Parsed;
  std::vector<std::string> parse_warnings;
  HandHistorySource source = HandHistorySource::Imported;
  // Compares every member, raw_text and parse_warnings included, so two parses of one hand differ
  // if any warning differs.
  bool operator==(const ImportedHand&) const = default;
};

// The whole-document reader of a stored `hand_json` text and its writer.
Result<ImportedHand> parse_imported_hand_json(std::string_view text);
std::string write_imported_hand_json(const ImportedHand& hand);

// The variant names of the enumerations, as their JSON forms spell them.
std::string_view poker_room_name(PokerRoom room);
std::string_view game_type_name(ImportedGameType game_type);
std::string_view tournament_sub_format_name(TournamentSubFormat sub_format);
std::string_view action_street_name(ActionStreet street);

}  // namespace veltraxin::hand_history

namespace veltraxin::json {

template <>
struct EnumForm<hand_history::PokerRoom> {
  // Names in the enumerators' declaration order, one per enumerator; the array size equals that
  // count for every enumeration here.
  static constexpr std::array<std::string_view, 3> names{"PokerStars", "Winamax", "Unknown"};
};
template <>
struct EnumForm<hand_history::HandImportStatus> {
  static constexpr std::array<std::string_view, 2> names{"Parsed", "Failed"};
};
template <>
struct EnumForm<hand_history::HandHistorySource> {
  static constexpr std::array<std::string_view, 2> names{"Imported", "RealtimeCapture"};
};
template <>
struct EnumForm<hand_history::ImportedGameType> {
  static constexpr std::array<std::string_view, 5> names{"Cash", "Tournament", "SitAndGo",
                                                         "SpinAndGo", "Unknown"};
};
template <>
struct EnumForm<hand_history::TournamentSubFormat> {
  static constexpr std::array<std::string_view, 4> names{"MttRegular", "Pko", "Knockout",
                                                         "Satellite"};
};
template <>
struct EnumForm<hand_history::ActionStreet> {
  static constexpr std::array<std::string_view, 6> names{"Preflop", "Flop",     "Turn",
                                                         "River",   "Showdown", "Summary"};
};

template <>
struct RecordForm<hand_history::ImportedPlayer> {
  using P = hand_history::ImportedPlayer;
  static constexpr std::string_view name = "ImportedPlayer";
  // "seat" may be missing or null when reading, while "name" must be present.
  static constexpr auto fields =
      std::make_tuple(optional("seat", &P::seat), required("name", &P::name));
};

template <>
struct RecordForm<hand_history::ImportedPosition> {
  using P = hand_history::ImportedPosition;
  static constexpr std::string_view name = "ImportedPosition";
  static constexpr auto fields =
      std::make_tuple(required("player_name", &P::player_name), required("position", &P::position));
};

template <class Tag>
struct RecordForm<hand_history::PlayerAmount<Tag>> {
  using P = hand_history::PlayerAmount<Tag>;
  // Takes the tag's name, so a list of antes reports errors as "ImportedAnte" rather than as one
  // shared template name.
  static constexpr std::string_view name = Tag::name;
  static constexpr auto fields =
      std::make_tuple(required("player_name", &P::player_name), required("amount", &P::amount));
};

template <>
struct RecordForm<hand_history::SatelliteMeta> {
  using S = hand_history::SatelliteMeta;
  static constexpr std::string_view name = "SatelliteMeta";
  // Only seats_paid is required, matching the struct, where seat_value_cents alone is optional.
  static constexpr auto fields = std::make_tuple(
      required("seats_paid", &S::seats_paid), optional("seat_value_cents", &S::seat_value_cents));
};

template <>
struct RecordForm<hand_history::ImportedBlindLevel> {
  using B = hand_history::ImportedBlindLevel;
  static constexpr std::string_view name = "ImportedBlindLevel";
  // A stored blind level without "currency" reads with none; both blinds must be present.
  static constexpr auto fields =
      std::make_tuple(required("small_blind", &B::small_blind),
                      required("big_blind", &B::big_blind), optional("currency", &B::currency));
};

template <>
struct RecordForm<hand_history::ImportedAction> {
  using A = hand_history::ImportedAction;
  static constexpr std::string_view name = "ImportedAction";
  // Only the two amounts may be absent; a stored action without "raw" fails to read.
  static constexpr auto fields =
      std::make_tuple(required("player_name", &A::player_name), required("action", &A::action),
                      optional("amount", &A::amount), optional("total_amount", &A::total_amount),
                      required("raw", &A::raw));
};

template <>
struct RecordForm<hand_history::ImportedStreetActions> {
  using S = hand_history::ImportedStreetActions;
  static constexpr std::string_view name = "ImportedStreetActions";
  static constexpr auto fields =
      std::make_tuple(required("street", &S::street), required("actions", &S::actions));
};

template <>
struct RecordForm<hand_history::ShownHoleCards> {
  using S = hand_history::ShownHoleCards;
  static constexpr std::string_view name = "ShownHoleCards";
  static constexpr auto fields =
      std::make_tuple(required("player_name", &S::player_name), required("cards", &S::cards));
};

template <>
struct RecordForm<hand_history::ImportedShowdown> {
  using S = hand_history::ImportedShowdown;
  static constexpr std::string_view name = "ImportedShowdown";
  static constexpr auto fields = std::make_tuple(required("shown_hole_cards", &S::shown_hole_cards),
                                                 required("summary_lines", &S::summary_lines));
};

template <>
struct RecordForm<hand_history::ImportedResult> {
  using R = hand_history::ImportedResult;
  static constexpr std::string_view name = "ImportedResult";
  // Every key is optional, so an empty object reads as a result with all figures none.
  static constexpr auto fields =
      std::make_tuple(optional("hero_net", &R::hero_net), optional("currency", &R::currency),
                      optional("total_pot", &R::total_pot), optional("rake", &R::rake),
                      optional("collected", &R::collected));
};

// Five keys default to none, `bounties` to the empty list and `source` to
// Imported: hands stored before those keys existed still read. In the
// positional form only these seven may be missing at the end of the array.
template <>
struct RecordForm<hand_history::ImportedHand> {
  using H = hand_history::ImportedHand;
  static constexpr std::string_view name = "ImportedHand";
  // Entries follow the struct's member order, and this order is the key order in the positional
  // form, so moving an entry changes how stored positional arrays read. The three OptionalOf
  // defaults give none, bounties gives the empty list, and source is given Imported explicitly.
  static constexpr auto fields = std::make_tuple(
      required("id", &H::id), required("room", &H::room), required("hand_id", &H::hand_id),
      required("hero_name", &H::hero_name), required("game_type", &H::game_type),
      defaulted<OptionalOf<Kind<std::string>>>("tournament_id", &H::tournament_id),
      defaulted<OptionalOf<Kind<hand_history::TournamentSubFormat>>>("tournament_subformat",
                                                                     &H::tournament_subformat),
      required("stakes", &H::stakes), required("date", &H::date),
      optional("table_name", &H::table_name), required("players", &H::players),
      required("positions", &H::positions), required("blinds", &H::blinds),
      required("antes", &H::antes), required("stacks", &H::stacks),
      defaulted("bounties", &H::bounties),
      defaulted<OptionalOf<Kind<hand_history::SatelliteMeta>>>("satellite_meta",
                                                               &H::satellite_meta),
      required("hero_cards", &H::hero_cards), required("board", &H::board),
      required("actions_by_street", &H::actions_by_street), optional("showdown", &H::showdown),
      required("result", &H::result), required("raw_text", &H::raw_text),
      required("parser_version", &H::parser_version), required("import_status", &H::import_status),
      required("parse_warnings", &H::parse_warnings),
      defaulted("source", &H::source, hand_history::HandHistorySource::Imported));
};

}  // namespace veltraxin::json
