/*
 * Checks the JSON form of ImportedHand. Writing a hand and reading it back gives an equal record
 * and identical text, and an array of the values in key order reads the same record. A parsed
 * PokerStars hand writes its 27 keys in a fixed order, and optional keys may be left out.
 * Malformed text is refused with the reader's own messages, and non-finite figures are written as
 * null. full_hand and bare_hand are the two extremes fed through the round trips.
 */
#include "hand_history/imported_hand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hand_history/pokerstars.h"
#include "json/record.h"
#include "json/text_reader.h"
#include "json/timestamp.h"
#include "json/writer.h"
#include "support/pokerstars_hands.h"

namespace veltraxin::hand_history {
namespace {

// Every optional part filled: tournament, satellite, bounties, showdown.
ImportedHand full_hand() {
  ImportedHand h;
  h.id = "9b2f3c1e-0000-4000-8000-000000000001";
  h.room = PokerRoom::Winamax;
  h.hand_id = "77-1";
  h.hero_name = "Hero";
  h.game_type = ImportedGameType::Tournament;
  h.tournament_id = "555";
  h.tournament_subformat = TournamentSubFormat::Satellite;
  h.stakes = "10/20";
  h.date = *json::parse_rfc3339("2024-03-05T18:30:00.250Z");
  h.table_name = "Final 1";
  // The second player has no seat, so the written form must carry a null seat and read it back as
  // none.
  h.players = {{std::uint8_t{1}, "Hero"}, {std::nullopt, "Ghost"}};
  h.positions = {{"Hero", "BTN"}};
  // A third blind member left unset writes null even while the other two are numbers.
  h.blinds = {10.0, 20.0, std::nullopt};
  h.antes = {{"Hero", 2.0}};
  h.stacks = {{"Hero", 1500.0}, {"Ghost", 900.5}};
  h.bounties = {{"Ghost", 2.5}};
  h.satellite_meta = SatelliteMeta{3, 1100};
  h.hero_cards = {"Ah", "Kd"};
  h.board = {"2c", "7h", "Ts"};
  h.actions_by_street = {
      {ActionStreet::Preflop, {{"Hero", "raise", 40.0, 60.0, "Hero: raises 40 to 60"}}},
      {ActionStreet::Summary, {}}};
  // The showdown's second summary line is empty, so an empty string must also be preserved inside
  // an array.
  h.showdown = ImportedShowdown{{{"Ghost", {"Qc", "Qd"}}}, {"Total pot 120 | Rake 0", ""}};
  h.result = {12.5, "EUR", 120.0, 0.0, 132.5};
  h.raw_text = "line one\nline \"two\"\t\\";
  h.parser_version = "winamax-txt/v3";
  h.import_status = HandImportStatus::Failed;
  h.parse_warnings = {"w"};
  h.source = HandHistorySource::RealtimeCapture;
  return h;
}

// Nothing optional: a cash hand without table, showdown or result figures.
ImportedHand bare_hand() {
  ImportedHand h;
  h.id = "id-2";
  h.room = PokerRoom::Unknown;
  h.hand_id = "2";
  h.hero_name = "Hero";
  h.game_type = ImportedGameType::Unknown;
  h.stakes = "$1/$2";
  h.date = *json::parse_rfc3339("2024-01-15T20:30:00Z");
  h.players = {{std::uint8_t{0}, "Hero"}};
  h.stacks = {{"Hero", 200.0}};
  h.raw_text = "x";
  h.parser_version = "v";
  return h;
}

TEST(ImportedHandForm, hands_round_trip_text_record_text) {
  // Each hand is checked both ways: text read into a record must equal the hand, and writing that
  // record again must give the exact same text.
  for (const ImportedHand& hand : {full_hand(), bare_hand()}) {
    std::string text = write_imported_hand_json(hand);
    auto read = parse_imported_hand_json(text);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, hand);
    EXPECT_EQ(write_imported_hand_json(*read), text);
    // The array form, values in key order, reads the same record.
    auto value = json::parse_buffered(text);
    ASSERT_TRUE(value.ok());
    std::string array = "[";
    // Members come out in written order, and each value is appended behind a comma; from_text must
    // then read the array by position, the first value as id and so on.
    for (const auto& member : value->as_object()) {
      if (array.size() > 1) array += ',';
      json::write_value(array, member.value);
    }
    array += ']';
    auto positional = json::from_text<ImportedHand>(array);
    ASSERT_TRUE(positional.ok()) << positional.error().message;
    EXPECT_EQ(*positional, hand);
  }
}

TEST(ImportedHandForm, parsed_hand_writes_its_27_keys_in_order) {
  // The fixture hand H1 gives a real parser's output, not a record built by hand, so the key order
  // is checked on what import actually writes.
  auto hand = parse_pokerstars_hand(testing::kHandH1);
  ASSERT_TRUE(hand.ok());
  std::string text = write_imported_hand_json(*hand);
  auto value = json::parse_buffered(text);
  ASSERT_TRUE(value.ok());
  std::vector<std::string> keys;
  for (const auto& member : value->as_object()) keys.push_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                            "room",
                                            "hand_id",
                                            "hero_name",
                                            "game_type",
                                            "tournament_id",
                                            "tournament_subformat",
                                            "stakes",
                                            "date",
                                            "table_name",
                                            "players",
                                            "positions",
                                            "blinds",
                                            "antes",
                                            "stacks",
                                            "bounties",
                                            "satellite_meta",
                                            "hero_cards",
                                            "board",
                                            "actions_by_street",
                                            "showdown",
                                            "result",
                                            "raw_text",
                                            "parser_version",
                                            "import_status",
                                            "parse_warnings",
                                            "source"}));
  // Absent tournament fields are written as explicit nulls, and the date as RFC 3339 text ending
  // in Z.
  EXPECT_NE(
      text.find(
          R"("room":"PokerStars","hand_id":"100","hero_name":"Hero","game_type":"Cash","tournament_id":null,"tournament_subformat":null,"stakes":"$0.01/$0.02 USD","date":"2024-01-15T20:30:00Z","table_name":"Alpha")"),
      std::string::npos)
      << text;
  // H1's hero neither nets nor collects here, so both are null; a whole figure like the rake keeps
  // its decimal point as 0.0.
  EXPECT_NE(
      text.find(
          R"("result":{"hero_net":null,"currency":"USD","total_pot":0.24,"rake":0.0,"collected":null})"),
      std::string::npos)
      << text;
}

TEST(ImportedHandForm, absent_optional_keys_take_their_defaults) {
  ImportedHand h = bare_hand();
  std::string text = write_imported_hand_json(h);
  for (std::string_view key :
       {R"("tournament_id":null,)", R"("tournament_subformat":null,)", R"("table_name":null,)",
        R"("bounties":[],)", R"("satellite_meta":null,)", R"("showdown":null,)",
        R"(,"source":"Imported")"}) {
    auto at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    text.erase(at, key.size());
  }
  // With those keys gone, the reader fills in null, an empty list or Imported, which equal what
  // bare_hand never set.
  auto read = parse_imported_hand_json(text);
  ASSERT_TRUE(read.ok()) << read.error().message << "\n" << text;
  EXPECT_EQ(*read, h);
}

TEST(ImportedHandForm, refusals_carry_the_readers_messages) {
  std::string text = write_imported_hand_json(bare_hand());
  // Changes the first match only; the EXPECT flags a fragment that no longer appears in the
  // written text, which would otherwise give a misleading "(read)".
  auto error_after = [&](std::string_view from, std::string_view to) {
    std::string changed = text;
    auto at = changed.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    changed.replace(at, from.size(), to);
    auto read = parse_imported_hand_json(changed);
    return read.ok() ? std::string("(read)") : read.error().message;
  };
  EXPECT_NE(error_after(R"("id":"id-2",)", "").find("missing field `id`"), std::string::npos);
  EXPECT_NE(
      error_after(R"("room":"Unknown")", R"("room":"pokerstars")")
          .find("unknown variant `pokerstars`, expected one of `PokerStars`, `Winamax`, `Unknown`"),
      std::string::npos);
  EXPECT_NE(error_after(R"("bounties":[])", R"("bounties":null)").find("expected a sequence"),
            std::string::npos);
  EXPECT_NE(error_after(R"("import_status":"Parsed")", R"("import_status":"parsed")")
                .find("unknown variant `parsed`, expected `Parsed` or `Failed`"),
            std::string::npos);
  // Seat is a one-byte unsigned value, so 256 is out of range; the test only requires the message
  // to name the value.
  EXPECT_NE(error_after(R"("seat":0)", R"("seat":256)").find("256"), std::string::npos);
  // A repeated key is refused rather than letting one of the values win.
  EXPECT_NE(error_after(R"("room":"Unknown")", R"("room":"Unknown","room":"Unknown")")
                .find("duplicate field `room`"),
            std::string::npos);

  // An array with far fewer than 27 values is refused by its length, before any value is read as a
  // field.
  auto short_array =
      json::from_value<ImportedHand>(*json::parse(R"(["a","PokerStars","1","h","Cash"])"));
  ASSERT_FALSE(short_array.ok());
  EXPECT_EQ(short_array.error().message,
            "invalid length 7, expected struct ImportedHand with 27 elements");
}

// A figure that is not finite cannot be stored as a number: it is written as
// null, which an optional figure reads back as none.
TEST(ImportedHandForm, non_finite_figures_are_written_as_null) {
  // The other fields stay at their defaults, which are none and are written as null too.
  ImportedResult result;
  result.hero_net = std::numeric_limits<double>::quiet_NaN();
  result.total_pot = std::numeric_limits<double>::infinity();
  std::string text = json::to_text(result);
  EXPECT_EQ(text,
            R"({"hero_net":null,"currency":null,"total_pot":null,"rake":null,"collected":null})");
  auto read = json::from_text<ImportedResult>(text);
  ASSERT_TRUE(read.ok());
  // Reading the text back gives a default result, so NaN and infinity come back as none, not as
  // numbers.
  EXPECT_EQ(*read, ImportedResult{});
}

}  // namespace
}  // namespace veltraxin::hand_history
