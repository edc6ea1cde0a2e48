/*
 * Tests the villain, hero-matrix, equity and leak commands, driving them through AppFixture::call
 * and comparing the JSON or error text each answer carries. Hands reach the database through the
 * local import helper, which stores a hand and records its non-hero players as villain sightings,
 * so later profile, stats and matrix commands have rows to read. Most tests import first and then
 * call commands in a set order, because refresh_villain_stats must run before stored statistics
 * exist. The remaining tests need no imported hands: they check how arguments are decoded, how
 * seeded equity runs repeat, and which default minimum sample the leak report uses.
 */
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include "hand_history/parser_registry.h"
#include "persistence/imported_hand_store.h"
#include "persistence/villain_store.h"
#include "support/pokerstars_hands.h"
#include "villains/villain_hands.h"

namespace veltraxin::app {
namespace {

// Stores the hand and, when it is new, records its opponents the way an
// import does: once per newly stored hand.
void import(testing::AppFixture& fixture, const hand_history::ImportedHand& hand) {
  // Both the hand store and the sighting upserts write to this one database, which later commands
  // read.
  auto& db = *fixture.state.database;
  auto stored = persistence::save_imported_hand(db, hand);
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  // The stored value is false when the hand was already saved, so returning here keeps a repeated
  // import from adding a second sighting (hands_observed stays 1).
  if (!*stored) return;
  for (const auto& player : hand.players) {
    // The hero is never recorded as a villain; only the other players at the table get sightings.
    if (player.name == hand.hero_name) continue;
    ASSERT_TRUE(
        persistence::upsert_villain_sighting(db, "pokerstars", player.name, "2024-03-02T08:00:00Z", 0)
            .ok());
  }
}

// A failed answer is recorded as a test failure, but its json is still returned so the calling
// expectation can report what came back.
std::string ok_json(const Answer& answer) {
  EXPECT_TRUE(answer.ok) << answer.error;
  return answer.json;
}

// One imported hand, repeated, must yield one villain whose stats and matrices are read from that
// single hand.
TEST(VillainCommands, TheFixtureHandMakesOneVillainWithItsStatsAndMatrices) {
  testing::AppFixture fixture;
  import(fixture, testing::fixture_hand_100());
  import(fixture, testing::fixture_hand_100());  // stored already: nothing changes

  const std::string villain_row =
      R"([{"id":1,"site":"pokerstars","alias":"Villain","hands_observed":1,"is_anonymous":false,)"
      R"("last_seen":"2024-03-02T08:00:00Z"}])";
  // The filter is accepted both as an object with every field left out and as a positional array
  // of five nulls; both give the same single row.
  EXPECT_EQ(ok_json(fixture.call("list_villain_profiles", R"({"filter":{}})")), villain_row);
  EXPECT_EQ(ok_json(fixture.call("list_villain_profiles", R"({"filter":[null,null,null,null,null]})")),
            villain_row);
  // A limit of 0 returns an empty list rather than meaning "no limit".
  EXPECT_EQ(ok_json(fixture.call("list_villain_profiles", R"({"filter":{"limit":0}})")), "[]");

  // Never refreshed: no statistics, so insufficient.
  EXPECT_EQ(ok_json(fixture.call("get_villain_profile", R"({"id":1})")),
            R"({"villain":{"id":1,"site":"pokerstars","alias":"Villain",)"
            R"("first_seen":"2024-03-02T08:00:00Z","last_seen":"2024-03-02T08:00:00Z",)"
            R"("hands_observed":1,"is_anonymous":false},"stats":null,"stats_insufficient":true})");

  // Refreshing computes statistics from the stored hands and returns them; fields with no
  // opportunity in the hand come back as null rather than 0.
  const std::string stats = ok_json(fixture.call("refresh_villain_stats", R"({"id":1})"));
  auto parsed = json::parse(stats);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->find("sample_size")->as_u64(), 1u);
  EXPECT_DOUBLE_EQ(parsed->find("vpip")->as_number(), 8.5 / 31);
  EXPECT_DOUBLE_EQ(parsed->find("pfr")->as_number(), 6.0 / 31);
  EXPECT_DOUBLE_EQ(parsed->find("three_bet")->as_number(), 1.8 / 31);
  EXPECT_TRUE(parsed->find("fold_to_3bet")->is_null());
  EXPECT_TRUE(parsed->find("cbet_flop")->is_null());
  EXPECT_DOUBLE_EQ(parsed->find("fold_to_cbet")->as_number(), 15.9 / 31);
  EXPECT_DOUBLE_EQ(parsed->find("aggression_factor")->as_number(), 91.0 / 31);

  auto profile = json::parse(ok_json(fixture.call("get_villain_profile_by_alias",
                                                  R"({"site":"pokerstars","alias":"Villain"})")));
  ASSERT_TRUE(profile.ok());
  // Even with stored statistics, a sample of one hand is still flagged as insufficient.
  EXPECT_TRUE(profile->find("stats_insufficient")->as_bool());
  // The profile embeds exactly the statistics the refresh returned, compared as re-serialised text
  // so the key order must match.
  EXPECT_EQ(json::to_text(*profile->find("stats")), json::to_text(*json::parse(stats)));

  // A second refresh recomputes from the same hands rather than adding to them, so the sample size
  // stays 1.
  ok_json(fixture.call("refresh_villain_stats", R"({"id":1})"));
  auto& db = *fixture.state.database;
  EXPECT_EQ((*persistence::load_villain_stats(db, 1))->sample_size, 1u);

  auto hero = json::parse(ok_json(fixture.call(
      "get_hero_matrix", R"({"heroAlias":"Hero","position":null,"scenario":"Open"})")));
  ASSERT_TRUE(hero.ok());
  // The test expects row 1, column 0 of the cell grid to hold AKo.
  const auto& ako = hero->find("cells")->as_array()[1].as_array()[0];
  EXPECT_EQ(ako.find("combo_label")->as_string(), "AKo");
  EXPECT_EQ(ako.find("observed_count")->as_u64(), 1u);
  EXPECT_EQ(hero->find("scenario_participation_count")->as_u64(), 1u);
  EXPECT_EQ(hero->find("observed_count")->as_u64(), 1u);
  // Filtering by BB, a seat the hero did not open from here, gives zero counts while the requested
  // position is echoed back.
  auto at_bb = json::parse(ok_json(
      fixture.call("get_hero_matrix", R"({"heroAlias":"Hero","position":"BB","scenario":"Open"})")));
  EXPECT_EQ(at_bb->find("scenario_participation_count")->as_u64(), 0u);
  EXPECT_EQ(at_bb->find("observed_count")->as_u64(), 0u);
  EXPECT_EQ(at_bb->find("position")->as_string(), "BB");

  auto villain = json::parse(ok_json(fixture.call(
      "get_villain_matrix", R"({"villainId":1,"scenario":"DefendCall"})")));
  // The villain took part in the DefendCall scenario, yet no combo was observed for them, so
  // participation and observed counts differ.
  EXPECT_EQ(villain->find("scenario_participation_count")->as_u64(), 1u);
  EXPECT_EQ(villain->find("observed_count")->as_u64(), 0u);

  EXPECT_EQ(ok_json(fixture.call("get_hero_combo_occurrences",
                                 R"({"heroAlias":"Hero","comboLabel":"AKo"})")),
            R"([{"hand_id":"100","scenario":"Open","position":"BTN","stack_depth_bb":100.0,)"
            R"("date":"2024-03-01T20:15:00Z"}])");
  // Combo labels are matched case-sensitively: "ako" finds nothing.
  EXPECT_EQ(ok_json(fixture.call("get_hero_combo_occurrences",
                                 R"({"heroAlias":"Hero","comboLabel":"ako"})")),
            "[]");
  EXPECT_EQ(ok_json(fixture.call("list_hero_aliases", "{}")), R"([{"alias":"Hero","hand_count":1}])");
}

// The same checks from the text of hand #100 as the PokerStars parser reads it.
TEST(VillainCommands, TheParsedFixtureTextGivesTheSameProfile) {
  // The registry picks the parser for the text; exactly one hand is expected out of it.
  auto parsed = hand_history::parse_with_registered_parsers(hand_history::build_parser_registry(),
                                                            testing::kHandH1);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  ASSERT_EQ(parsed->hands.size(), 1u);
  testing::AppFixture fixture;
  import(fixture, parsed->hands[0]);
  import(fixture, parsed->hands[0]);

  auto listed = json::parse(ok_json(fixture.call("list_villain_profiles", R"({"filter":{}})")));
  ASSERT_EQ(listed->as_array().size(), 1u);
  EXPECT_EQ(listed->as_array()[0].find("alias")->as_string(), "Villain");
  EXPECT_EQ(listed->as_array()[0].find("hands_observed")->as_u64(), 1u);

  auto stats = json::parse(ok_json(fixture.call("refresh_villain_stats", R"({"id":1})")));
  EXPECT_EQ(stats->find("sample_size")->as_u64(), 1u);
  EXPECT_DOUBLE_EQ(stats->find("vpip")->as_number(), 8.5 / 31);
  EXPECT_DOUBLE_EQ(stats->find("pfr")->as_number(), 6.0 / 31);
  EXPECT_DOUBLE_EQ(stats->find("three_bet")->as_number(), 1.8 / 31);
  EXPECT_TRUE(stats->find("fold_to_3bet")->is_null());
  EXPECT_TRUE(stats->find("cbet_flop")->is_null());
  EXPECT_DOUBLE_EQ(stats->find("fold_to_cbet")->as_number(), 15.9 / 31);
  EXPECT_DOUBLE_EQ(stats->find("aggression_factor")->as_number(), 91.0 / 31);
  auto profile = json::parse(ok_json(fixture.call("get_villain_profile", R"({"id":1})")));
  EXPECT_TRUE(profile->find("stats_insufficient")->as_bool());

  auto hero = json::parse(ok_json(fixture.call(
      "get_hero_matrix", R"({"heroAlias":"Hero","position":null,"scenario":"Open"})")));
  const auto& ako = hero->find("cells")->as_array()[1].as_array()[0];
  EXPECT_EQ(ako.find("combo_label")->as_string(), "AKo");
  EXPECT_EQ(ako.find("observed_count")->as_u64(), 1u);
  EXPECT_EQ(hero->find("scenario_participation_count")->as_u64(), 1u);
  EXPECT_EQ(hero->find("observed_count")->as_u64(), 1u);
  auto at_bb = json::parse(ok_json(
      fixture.call("get_hero_matrix", R"({"heroAlias":"Hero","position":"BB","scenario":"Open"})")));
  EXPECT_EQ(at_bb->find("scenario_participation_count")->as_u64(), 0u);

  auto occurrences = json::parse(ok_json(fixture.call(
      "get_hero_combo_occurrences", R"({"heroAlias":"Hero","comboLabel":"AKo"})")));
  ASSERT_EQ(occurrences->as_array().size(), 1u);
  const auto& occurrence = occurrences->as_array()[0];
  EXPECT_EQ(occurrence.find("hand_id")->as_string(), "100");
  EXPECT_EQ(occurrence.find("scenario")->as_string(), "Open");
  EXPECT_EQ(occurrence.find("position")->as_string(), "BTN");
  EXPECT_EQ(occurrence.find("stack_depth_bb")->as_number(), 100.0);
}

// Unknown ids give null (or an empty list for occurrences), and an alias on another site becomes a
// separate villain.
TEST(VillainCommands, UnknownAndAnonymousVillains) {
  testing::AppFixture fixture;
  import(fixture, testing::fixture_hand_100());
  auto& db = *fixture.state.database;
  // The final argument is 1 here, against 0 in import; because the pokerstars alias already
  // exists, the row stays named.
  ASSERT_TRUE(persistence::upsert_villain_sighting(db, "pokerstars", "Villain", "2024-03-02T08:00:00Z", 1)
                  .ok());  // the alias exists already: stays named
  // The same name on winamax is a new villain with its own id, used below.
  auto pooled = persistence::upsert_villain_sighting(db, "winamax", "Villain", "2024-03-02T08:00:00Z", 1);
  ASSERT_TRUE(pooled.ok());
  const std::string id = std::to_string(*pooled);

  for (const char* command : {"get_villain_profile", "refresh_villain_stats"}) {
    EXPECT_EQ(ok_json(fixture.call(command, R"({"id":99})")), "null") << command;
  }
  EXPECT_EQ(ok_json(fixture.call("get_villain_matrix", R"({"villainId":99,"scenario":"Open"})")), "null");
  EXPECT_EQ(ok_json(fixture.call("get_villain_combo_occurrences",
                                 R"({"villainId":99,"comboLabel":"AKo"})")),
            "[]");
  // Alias lookup is case-sensitive: "villain" does not match "Villain".
  EXPECT_EQ(ok_json(fixture.call("get_villain_profile_by_alias", R"({"site":"pokerstars","alias":"villain"})")),
            "null");

  // The pooled alias shares the name but none of the hands are read for it.
  auto matrix = json::parse(ok_json(fixture.call(
      "get_villain_matrix", R"({"villainId":)" + id + R"(,"position":"BB","scenario":"DefendCall"})")));
  EXPECT_EQ(matrix->find("scenario_participation_count")->as_u64(), 0u);
  // Even with no participation the matrix still has its full 13 rows.
  EXPECT_EQ(matrix->find("cells")->as_array().size(), 13u);
  // Refreshing a villain with no hands stores a zero-sample row whose ratios are all null.
  const std::string refreshed = ok_json(fixture.call("refresh_villain_stats", R"({"id":)" + id + "}"));
  EXPECT_NE(refreshed.find(R"("sample_size":0,"vpip":null,"pfr":null,"three_bet":null)"),
            std::string::npos)
      << refreshed;
  EXPECT_NE(refreshed.find(R"("aggression_factor":null)"), std::string::npos);
  EXPECT_EQ((*persistence::load_villain_stats(db, *pooled))->sample_size, 0u);
}

// Arguments are decoded in their declared order, and the first one that fails names itself in the
// error, together with the type or value problem.
TEST(VillainCommands, ArgumentsAreDecodedInOrderWithTheirKinds) {
  testing::AppFixture fixture;
  struct Case {
    std::string command;
    std::string body;
    std::string expected;
  };
  // The u32 cases show range checks: -1 and 4294967296 (2^32) both fall outside u32. A seed of
  // 18446744073709551615, the largest u64, decodes fine, so that case fails later on the hero-card
  // count instead.
  const std::vector<Case> cases{
      {"list_villain_profiles", "{}",
       "invalid args `filter` for command `list_villain_profiles`: command list_villain_profiles "
       "missing required key filter"},
      {"list_villain_profiles", R"({"filter":null})",
       "invalid args `filter` for command `list_villain_profiles`: invalid type: null, expected "
       "struct VillainFilter"},
      {"list_villain_profiles", R"({"filter":{"limit":-1}})",
       "invalid args `filter` for command `list_villain_profiles`: invalid value: integer `-1`, "
       "expected u32"},
      {"list_villain_profiles", R"({"filter":{"include_anonymous":"no"}})",
       "invalid args `filter` for command `list_villain_profiles`: invalid type: string \"no\", "
       "expected a boolean"},
      {"get_hero_matrix", R"({"heroAlias":"Hero","scenario":"open"})",
       "invalid args `scenario` for command `get_hero_matrix`: unknown variant `open`, expected one "
       "of `Open`, `Limp`, `DefendCall`, `ThreeBet`, `ColdCall`, `Squeeze`, `CallVsThreeBet`, "
       "`FoldVsThreeBet`, `FourBet`, `Other`"},
      {"get_villain_matrix", R"({"villainId":1})",
       "invalid args `scenario` for command `get_villain_matrix`: command get_villain_matrix "
       "missing required key scenario"},
      {"compute_equity_vs_villain_range",
       R"({"heroCards":["Ah","Kd"],"board":[],"villainRange":{"QQ":1},"iterations":4294967296,"seed":0})",
       "invalid args `iterations` for command `compute_equity_vs_villain_range`: invalid value: "
       "integer `4294967296`, expected u32"},
      {"compute_equity_vs_villain_range",
       R"({"heroCards":["Ah"],"board":[],"villainRange":{"QQ":1},"iterations":10,"seed":18446744073709551615})",
       "expected 2 hero cards, got 1"},
      {"compute_multiway_equity_vs_ranges",
       R"({"heroCards":["Ah","Kd"],"board":[],"villainRanges":[{"QQ":1},{"AA":"x"}],"iterations":10,"seed":1})",
       "invalid args `villainRanges` for command `compute_multiway_equity_vs_ranges`: invalid "
       "type: string \"x\", expected f64"},
      {"detect_bucket_leaks", R"({"matrix":{"scenario":"Open"},"priorWeights":{},"totalHands":1})",
       "invalid args `matrix` for command `detect_bucket_leaks`: missing field `cells`"},
  };
  // Every case must fail, with exactly the expected error text.
  for (const Case& c : cases) {
    Answer answer = fixture.call(c.command, c.body);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.body;
    EXPECT_EQ(answer.error, c.expected) << c.command << " " << c.body;
  }
}

// With the same seed, the equity result must not depend on the order of keys in the range object.
TEST(VillainCommands, EquityRepeatsForASeedWhateverTheKeyOrder) {
  testing::AppFixture fixture;
  const std::string head = R"({"heroCards":["Ah","Kd"],"board":["Kc","7h","2s","9d"],)";
  auto a = ok_json(fixture.call("compute_equity_vs_villain_range",
                                head + R"("villainRange":{"QQ":1,"JJ":0.5,"AKs":1},"iterations":2000,"seed":9})"));
  auto b = ok_json(fixture.call("compute_equity_vs_villain_range",
                                head + R"("villainRange":{"AKs":1,"JJ":0.5,"QQ":1},"iterations":2000,"seed":9})"));
  EXPECT_EQ(a, b);
  // 13 combos remain: QQ and JJ keep all 6 each; of the four AKs combos, Ah, Kd and Kc block
  // three, leaving AsKs.
  EXPECT_NE(a.find(R"("iterations_run":2000,"combos_in_range":13})"), std::string::npos) << a;

  auto multi = ok_json(fixture.call(
      "compute_multiway_equity_vs_ranges",
      head + R"("villainRanges":[{"QQ":1},{"JJ":1}],"iterations":1000,"seed":0})"));
  // The multiway answer must start with the equities array.
  EXPECT_EQ(multi.rfind(R"({"equities":[)", 0), 0u) << multi;
  EXPECT_NE(multi.find(R"("iterations_run":1000,"valid_samples":1000})"), std::string::npos);

  // Zero iterations sample no showdowns, which is reported as an error rather than an empty
  // result.
  auto none = fixture.call("compute_multiway_equity_vs_ranges",
                           head + R"("villainRanges":[{"QQ":1}],"iterations":0,"seed":0})");
  EXPECT_EQ(none.error, "no valid multiway showdowns sampled — pathological inputs");
}

// With no minimum sample given, or minSample null, the leak report treats 10 participations as the
// threshold.
TEST(VillainCommands, LeakReportUsesTenAsTheDefaultMinimumSample) {
  testing::AppFixture fixture;
  // Builds a two-row matrix where AA is never seen and 72o is seen 5 times; only the participation
  // count varies.
  auto matrix = [](int participation) {
    return R"({"position":null,"scenario":"Open","cells":[[{"combo_label":"AA","observed_count":0}],)"
           R"([{"combo_label":"72o","observed_count":5}]],"scenario_participation_count":)" +
           std::to_string(participation) + R"(,"observed_count":5})";
  };
  // Nine participations fall below the default, so the first finding is an Info-level LowSample.
  auto low = ok_json(fixture.call("detect_bucket_leaks",
                                  R"({"matrix":)" + matrix(9) + R"(,"priorWeights":{"AA":1},"totalHands":30})"));
  EXPECT_EQ(low.rfind(R"([{"category":"LowSample","severity":"Info","position":null)", 0), 0u) << low;
  // At ten, the sample is enough, and the first finding becomes a Major OverLooseOffsuit for the
  // 72o cell.
  auto enough = ok_json(fixture.call(
      "detect_bucket_leaks",
      R"({"matrix":)" + matrix(10) + R"(,"priorWeights":{"AA":1},"totalHands":30,"minSample":null})"));
  EXPECT_EQ(enough.rfind(R"([{"category":"OverLooseOffsuit","severity":"Major")", 0), 0u) << enough;
}

}  // namespace
}  // namespace veltraxin::app
