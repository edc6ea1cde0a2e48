/*
 * Checks how spot, card, board and range values are read from and written to JSON, with exact text
 * and exact error messages pinned. One sample spot text is both the expected output of the text
 * writer and, once parsed into a tree, the base that spot_with edits one key at a time. read_error
 * reduces any read to "ok" or the reader's message, so table cases compare plain strings. The
 * tests set the paths against each other: the text writer keeps declaration order while the value
 * writer sorts keys, the value reader takes an object or a positional array, and the buffered tree
 * refuses repeated keys that the parsed tree overwrites.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/board.h"
#include "domain/card.h"
#include "domain/range.h"
#include "domain/spot.h"
#include "json/record.h"
#include "support/sample_spot.h"

namespace veltraxin::domain {
namespace {

using veltraxin::testing::sample_flop_spot;

// This is exactly the text write_spot_config_json produces for sample_flop_spot, with keys in
// declaration order. Most tests below edit its parsed form, so changing a key or value here
// changes every case built on it.
constexpr const char* kSpotText =
    R"({"game":"NLHE","position1":"OOP","position2":"IP","stack_effective":1000,)"
    R"("pot_initial":60,"small_blind":5,"big_blind":10,"ante":0,"dead_money":0,)"
    R"("rake_pct":0.05,"rake_cap":30,"board":{"cards":[{"rank":14,"suit":3},)"
    R"({"rank":13,"suit":2},{"rank":2,"suit":0}],"street":"Flop"},)"
    R"("prior_action_summary":"BTN opens, BB calls","first_to_act":"OOP"})";

// Parses the constant again on each call, so each case edits its own copy and no edit leaks into
// the next case.
json::Value sample_spot_value() {
  return json::parse(kSpotText).value();
}

// The sample spot with one key replaced (or removed when `text` is empty).
json::Value spot_with(const std::string& key, const std::string& text) {
  json::Value spot = sample_spot_value();
  auto& members = spot.as_object();
  // Dropping the key first means the set below cannot leave two members of that name, and when
  // text is empty the key simply stays absent.
  std::erase_if(members, [&](const auto& m) { return m.key == key; });
  // The text is parsed as JSON, so string values must carry their own quotes, as in R"("ip")".
  if (!text.empty()) spot.set(key, json::parse(text).value());
  return spot;
}

std::string read_error(const json::Value& value) {
  auto spot = json::from_value<SpotConfig>(value);
  return spot.ok() ? "ok" : spot.error().message;
}

// Round trip: the written text matches kSpotText byte for byte, and both the text parser and the
// value reader rebuild an equal SpotConfig.
TEST(SpotForm, TextFormListsKeysInDeclarationOrderAndReadsBack) {
  SpotConfig spot = sample_flop_spot();
  std::string text = write_spot_config_json(spot).value();
  EXPECT_EQ(text, kSpotText);
  EXPECT_EQ(parse_spot_config_json(text).value(), spot);
  EXPECT_EQ(json::from_value<SpotConfig>(sample_spot_value()).value(), spot);
}

// The value writer's keys come out in byte order (ante, big_blind, board, ...), and the nested
// board object is sorted too, with "cards" before "street".
TEST(SpotForm, ValueFormWritesKeysInByteOrder) {
  std::string text = json::to_text(write_spot_config_value(sample_flop_spot()));
  EXPECT_EQ(text, R"({"ante":0,"big_blind":10,"board":{"cards":[{"rank":14,"suit":3},)"
                  R"({"rank":13,"suit":2},{"rank":2,"suit":0}],"street":"Flop"},"dead_money":0,)"
                  R"("first_to_act":"OOP","game":"NLHE","position1":"OOP","position2":"IP",)"
                  R"("pot_initial":60,"prior_action_summary":"BTN opens, BB calls","rake_cap":30,)"
                  R"("rake_pct":0.05,"small_blind":5,"stack_effective":1000})");
}

// With both rake keys absent the reader fills 0.0 and 0, and the text writer still emits both
// keys, with the rate written as 0.0. An infinite rate is written as null by both writers, but
// that text cannot be read back, because null is not an f64.
TEST(SpotForm, RakeDefaultsAndNonFiniteRake) {
  json::Value no_rake = spot_with("rake_pct", "");
  // spot_with removed rake_pct and this removes rake_cap, so both defaults are exercised in one
  // read.
  no_rake.as_object().erase(std::find_if(no_rake.as_object().begin(), no_rake.as_object().end(),
                                         [](const auto& m) { return m.key == "rake_cap"; }));
  SpotConfig spot = json::from_value<SpotConfig>(no_rake).value();
  EXPECT_EQ(spot.rake_pct, 0.0);
  EXPECT_EQ(spot.rake_cap, 0u);
  EXPECT_NE(write_spot_config_json(spot).value().find(R"("rake_pct":0.0,"rake_cap":0)"),
            std::string::npos);

  spot.rake_pct = std::numeric_limits<double>::infinity();
  std::string text = write_spot_config_json(spot).value();
  EXPECT_NE(text.find(R"("rake_pct":null)"), std::string::npos);
  EXPECT_TRUE(write_spot_config_value(spot).find("rake_pct")->is_null());
  EXPECT_EQ(parse_spot_config_json(text).error().message,
            "invalid type: null, expected f64 at line 1 column 160");
}

// Each row edits one key of the sample. The whole-number float 100.0 is still refused for an
// integer field, the u64 maximum is accepted, an integer 5 is accepted for the f64 rake, an empty
// summary is fine and unknown keys are ignored. The side enums must match their case exactly,
// unlike the game field tested below.
TEST(SpotForm, ObjectReadingRules) {
  struct Case {
    std::string key;
    std::string value;  // JSON text; empty removes the key
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"ante", "", "missing field `ante`"},
      {"board", "", "missing field `board`"},
      {"game", "1", "invalid type: integer `1`, expected a string"},
      {"game", "null", "invalid type: null, expected a string"},
      {"position1", R"("ip")", "unknown variant `ip`, expected `IP` or `OOP`"},
      {"position1", R"({"IP":null})", "invalid type: map, expected a string"},
      {"first_to_act", R"("oop")", "unknown variant `oop`, expected `IP` or `OOP`"},
      {"stack_effective", "100.0", "invalid type: floating point `100.0`, expected u64"},
      {"stack_effective", "100.5", "invalid type: floating point `100.5`, expected u64"},
      {"stack_effective", "-5", "invalid value: integer `-5`, expected u64"},
      {"stack_effective", "18446744073709551615", "ok"},
      {"rake_pct", "5", "ok"},
      {"rake_pct", "null", "invalid type: null, expected f64"},
      {"rake_cap", "null", "invalid type: null, expected u64"},
      {"board", "null", "invalid type: null, expected struct Board"},
      {"prior_action_summary", R"("")", "ok"},
      {"prior_action_summary", "7", "invalid type: integer `7`, expected a string"},
      {"unknown_key", R"({"anything":[1,2]})", "ok"},
  };
  for (const Case& c : cases) {
    // The streamed key and value name the failing row in the test output.
    EXPECT_EQ(read_error(spot_with(c.key, c.value)), c.expected) << c.key << " = " << c.value;
  }
  // The integer 5 in the rake row is read as the rate 5.0, not scaled to a fraction.
  EXPECT_EQ(json::from_value<SpotConfig>(spot_with("rake_pct", "5")).value().rake_pct, 5.0);
}

// With two keys absent, the reported one is the key declared earlier. In both pairs byte order
// would name the other key first: first_to_act sorts before game, and board before position2.
TEST(SpotForm, FirstAbsentKeyInDeclarationOrderIsReported) {
  json::Value spot = spot_with("game", "");
  spot.as_object().erase(std::find_if(spot.as_object().begin(), spot.as_object().end(),
                                      [](const auto& m) { return m.key == "first_to_act"; }));
  EXPECT_EQ(read_error(spot), "missing field `game`");
  json::Value other = spot_with("position2", "");
  other.as_object().erase(std::find_if(other.as_object().begin(), other.as_object().end(),
                                       [](const auto& m) { return m.key == "board"; }));
  EXPECT_EQ(read_error(other), "missing field `position2`");
}

// Only the exact spellings MTT, SpinGo and NLHE select their variants. Any other string, including
// an empty one, a lower-case spelling or one with a leading space, falls back to NLHE instead of
// failing.
TEST(SpotForm, GameIsReadLeniently) {
  struct Case {
    std::string text;
    SpotGame expected;
  };
  const std::vector<Case> cases = {
      {R"("MTT")", SpotGame::MTT},   {R"("SpinGo")", SpotGame::SpinGo},
      {R"("NLHE")", SpotGame::NLHE}, {R"("")", SpotGame::NLHE},
      {R"("mtt")", SpotGame::NLHE},  {R"("Cash")", SpotGame::NLHE},
      {R"("nlhe")", SpotGame::NLHE}, {R"(" MTT")", SpotGame::NLHE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::from_value<SpotConfig>(spot_with("game", c.text)).value().game, c.expected)
        << c.text;
  }
}

// The same spot as a 14-element array in declaration order must read to the same config as the
// object form. Shortened arrays fail with the length messages pinned in the table, an extra
// element is refused without pinning its message, and a bare string is refused as not a struct.
TEST(SpotForm, PositionalForm) {
  json::Value::Array full;
  for (const char* key : {"game", "position1", "position2", "stack_effective", "pot_initial",
                          "small_blind", "big_blind", "ante", "dead_money", "rake_pct", "rake_cap",
                          "board", "prior_action_summary", "first_to_act"}) {
    // Each element is taken from a fresh parse of the sample, so the array holds the same values
    // as kSpotText. find is dereferenced unchecked, and each listed key is present in the sample.
    full.push_back(*sample_spot_value().find(key));
  }
  EXPECT_EQ(json::from_value<SpotConfig>(json::Value(full)).value(), sample_flop_spot());
  struct Case {
    std::size_t length;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {9, "invalid length 11, expected struct SpotConfig with 14 elements"},
      {10, "invalid length 11, expected struct SpotConfig with 14 elements"},
      {11, "invalid length 11, expected struct SpotConfig with 14 elements"},
      {12, "invalid length 12, expected struct SpotConfig with 14 elements"},
      {5, "invalid length 5, expected struct SpotConfig with 14 elements"},
      {0, "invalid length 0, expected struct SpotConfig with 14 elements"},
  };
  for (const Case& c : cases) {
    // Takes the first c.length elements, and the cast turns the size into the signed offset the
    // iterator arithmetic expects.
    json::Value::Array shorter(full.begin(), full.begin() + static_cast<long>(c.length));
    EXPECT_EQ(read_error(json::Value(shorter)), c.expected) << c.length;
  }
  json::Value::Array longer = full;
  longer.push_back(json::Value(1));
  EXPECT_NE(read_error(json::Value(longer)), "ok");
  EXPECT_EQ(read_error(json::Value("spot")),
            R"(invalid type: string "spot", expected struct SpotConfig)");
}

// The text gains a second position1 ("IP") ahead of the original ("OOP"). The buffered tree keeps
// both and from_buffered reports the repeat, while the plain parse keeps the later value, so that
// read succeeds with OOP.
TEST(SpotForm, BufferedTreeRefusesRepeatedKeysTheParsedTreeKeepsTheLast) {
  std::string text = kSpotText;
  // Index 1 is just after the opening brace, so the inserted member becomes the first key and the
  // comma joins it to the rest.
  text.insert(1, R"("position1":"IP",)");
  auto buffered = json::parse_buffered(text).value();
  EXPECT_EQ(json::from_buffered<SpotConfig>(buffered).error().message,
            "duplicate field `position1`");
  auto parsed = json::from_value<SpotConfig>(json::parse(text).value());
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->position1, PlayerSide::OOP);
}

// A card reads as an object or as a two-element [rank, suit] array. Ranks 0, 1 and 15 and suit 4
// fail with "invalid rank" or "invalid suit" messages, while values outside u8 or written as
// floats fail earlier with type messages.
TEST(CardForm, RankAndSuitAreCheckedAsTheyAreRead) {
  struct Case {
    std::string text;
    std::string expected;  // "ok" or the error of the value reader
  };
  const std::vector<Case> cases = {
      {R"({"rank":14,"suit":3})", "ok"},
      {R"([2,0])", "ok"},
      {R"({"rank":1,"suit":0})", "invalid rank: 1"},
      {R"({"rank":0,"suit":0})", "invalid rank: 0"},
      {R"({"rank":15,"suit":0})", "invalid rank: 15"},
      {R"({"rank":14,"suit":4})", "invalid suit: 4"},
      {R"({"rank":10,"suit":4})", "invalid suit: 4"},
      {R"({"suit":9,"rank":1})", "invalid rank: 1"},  // keys sort rank first
      {R"({"rank":300,"suit":0})", "invalid value: integer `300`, expected u8"},
      {R"({"rank":-1,"suit":0})", "invalid value: integer `-1`, expected u8"},
      {R"({"rank":14.0,"suit":0})", "invalid type: floating point `14.0`, expected u8"},
      {R"({"rank":14})", "missing field `suit`"},
      {R"({"suit":3})", "missing field `rank`"},
      {R"([14])", "invalid length 1, expected struct Card with 2 elements"},
      {R"([1,9])", "invalid rank: 1"},
      {R"("As")", R"(invalid type: string "As", expected struct Card)"},
  };
  for (const Case& c : cases) {
    auto card = json::from_value<Card>(json::parse(c.text).value());
    EXPECT_EQ(card.ok() ? "ok" : card.error().message, c.expected) << c.text;
  }
  // In the array form the first element is the rank and the second the suit.
  EXPECT_EQ(json::from_value<Card>(json::parse("[14,3]").value()).value(), (Card{14, 3}));
  // Writing a card always gives the object form, even when it was read from an array.
  EXPECT_EQ(json::to_text(Card{14, 3}), R"({"rank":14,"suit":3})");
  // describe_card prints suit 3 by name rather than by number.
  EXPECT_EQ(describe_card(Card{14, 3}), "Card { rank: 14, suit: Spades }");
}

// The text reader checks members in the order they appear, so the suit error wins here and carries
// a position. The buffered reader also keeps text order but gives no position, whereas the value
// reader reports the rank for this same text, as in the previous test.
TEST(CardForm, TextAndBufferedReadersReportTheFirstBadValueInTextOrder) {
  const std::string text = R"({"suit":9,"rank":1})";
  EXPECT_EQ(json::from_text<Card>(text).error().message, "invalid suit: 9 at line 1 column 9");
  EXPECT_EQ(json::from_buffered<Card>(json::parse_buffered(text).value()).error().message,
            "invalid suit: 9");
  EXPECT_EQ(json::from_text<Card>(R"([1,0])").error().message,
            "invalid rank: 1 at line 1 column 2");
}

// A board reads as a cards/street object or as a two-element array. Street names must match case
// exactly, cards must be a sequence, and each card goes through the card checks, so a bad second
// card reports its rank.
TEST(BoardForm, StreetsAndBoards) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {R"({"cards":[],"street":"Preflop"})", "ok"},
      {R"([[],"Turn"])", "ok"},
      {R"([[]])", "invalid length 1, expected struct Board with 2 elements"},
      {R"({"cards":[],"street":"flop"})",
       "unknown variant `flop`, expected one of `Preflop`, `Flop`, `Turn`, `River`"},
      {R"({"cards":[],"street":{"Flop":null}})", "invalid type: map, expected a string"},
      {R"({"cards":{},"street":"Flop"})", "invalid type: map, expected a sequence"},
      {R"({"cards":["As"],"street":"Flop"})", R"(invalid type: string "As", expected struct Card)"},
      {R"({"cards":[[14,3],{"rank":16,"suit":0}],"street":"Flop"})", "invalid rank: 16"},
      {R"({"street":"Flop"})", "missing field `cards`"},
      {R"({"cards":[]})", "missing field `street`"},
  };
  for (const Case& c : cases) {
    auto board = json::from_value<Board>(json::parse(c.text).value());
    EXPECT_EQ(board.ok() ? "ok" : board.error().message, c.expected) << c.text;
  }
  // A default Board has no cards and street Preflop, and it survives a text round trip unchanged.
  Board preflop;
  EXPECT_EQ(json::to_text(preflop), R"({"cards":[],"street":"Preflop"})");
  EXPECT_EQ(json::from_text<Board>(json::to_text(preflop)).value(), preflop);
  EXPECT_EQ(json::from_value<Board>(json::parse(R"([[],"Turn"])").value()).value(),
            (Board{{}, Street::Turn}));
}

// A range is a single combos map from label to weight, and its array form has exactly one element.
TEST(RangeForm, CombosMapOfWeights) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {R"({"combos":{}})", "ok"},
      {R"({})", "missing field `combos`"},
      {R"([])", "invalid length 0, expected struct PlayerRange with 1 element"},
      {R"({"combos":{"KhAs":"1"}})", R"(invalid type: string "1", expected f64)"},
      {R"({"combos":[]})", "invalid type: sequence, expected a map"},
  };
  for (const Case& c : cases) {
    auto range = parse_player_range_json(c.text);
    std::string got = range.ok() ? "ok" : range.error().message;
    // Only the start of the actual message is compared, so anything the reader appends after the
    // expected text still passes.
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.text;
  }
  PlayerRange range =
      parse_player_range_json(R"({"combos":{"KhAs":0.5,"2c2d":1,"KhAs":0.25}})").value();
  EXPECT_EQ(range.combos.size(), 2u);
  // Two entries remain: the repeated KhAs is stored once, not counted twice.
  EXPECT_EQ(range.combos.at("KhAs"), 0.25);  // a repeated label keeps the later weight
  EXPECT_EQ(range.combos.at("2c2d"), 1.0);
  // Labels are written in byte order ("2c2d" before "KhAs"), and a whole weight still gets a
  // decimal point.
  EXPECT_EQ(write_player_range_json(range).value(), R"({"combos":{"2c2d":1.0,"KhAs":0.25}})");
}

// ClassWeightPairs are read through the ClassWeightPairsKind marker as a sequence of [label,
// weight] pairs. Each pair must have exactly two elements, a string then a number, and an empty
// list is accepted. Rows with too few and too many elements give differently worded messages.
TEST(RangeForm, ClassWeightPairs) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {R"([["QQ",1.5],["AKs",0.5]])", "ok"},
      {R"([])", "ok"},
      {R"([["QQ"]])", "invalid length 1, expected a tuple of size 2"},
      {R"([["QQ",1,2]])", "invalid length 3, expected fewer elements in array"},
      {R"([["QQ","1"]])", R"(invalid type: string "1", expected f64)"},
      {R"([[7,1]])", "invalid type: integer `7`, expected a string"},
      {R"(["QQ"])", R"(invalid type: string "QQ", expected a tuple of size 2)"},
      {R"({"QQ":1})", "invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) {
    auto pairs =
        json::from_value<ClassWeightPairs, ClassWeightPairsKind>(json::parse(c.text).value());
    EXPECT_EQ(pairs.ok() ? "ok" : pairs.error().message, c.expected) << c.text;
  }
  auto pairs = json::from_value<ClassWeightPairs, ClassWeightPairsKind>(
                   json::parse(R"([["QQ",1.5],["AKs",-0.2]])").value())
                   .value();
  // The negative weight is kept as given and pair order is preserved.
  EXPECT_EQ(pairs, (ClassWeightPairs{{"QQ", 1.5}, {"AKs", -0.2}}));
}

}  // namespace
}  // namespace veltraxin::domain
