/*
 * Tests the tournament commands through AppFixture, and through a CommandTable over a database
 * that never opened. Payout lookups answer a built-in structure by site and format, or a structure
 * the user saved for that site and format. Saving turns prize amounts into fractions.
 * compute_mtt_metrics derives orbit cost, M, Q and SPR from blinds and stacks, and
 * infer_tournament_state reads stored hands near a given time. Arguments are decoded before the
 * store is touched, so argument errors come before store errors.
 */
#include "support/app_fixture.h"

#include "core/log.h"
#include "json/text_reader.h"
#include "persistence/db.h"
#include "persistence/tournament_store.h"

#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltraxin::app {
namespace {

// A call on a table whose database never opened.
Answer call_without_database(testing::AppFixture& fixture, const std::string& name,
                             std::string body) {
  // Copies the fixture's state and swaps in an unopened database, runs one command, and blocks on
  // a future until its answer arrives.
  SharedState closed = fixture.state;
  closed.database = std::make_shared<persistence::Database>();
  CommandTable table(closed, fixture.app);
  std::promise<Answer> answered;
  auto answer = answered.get_future();
  invoke_or_reject(table, name, CallPayload{false, std::move(body)},
                   [&](Answer a) { answered.set_value(std::move(a)); });
  return answer.get();
}

TEST(PayoutLookupCalls, BuiltInStructuresByExactSiteFormatAndBuyin) {
  testing::AppFixture fixture;
  // The site must match its stored spelling exactly: the lowercase key matches below, while a
  // capitalised one answers null.
  EXPECT_EQ(
      fixture.call("lookup_builtin_payout_structure", R"({"site":"winamax","format":"SpinAndGo"})")
          .json,
      R"({"site":"winamax","match_key":"wina-expresso-wta","display_name":"Winamax )"
      R"j(Expresso / Spin & Go (winner-take-all)","format":"SpinAndGo","buyin_cents":null,)j"
      R"("max_players":3,"payouts_pct":[1.0],"bounty_initial_pct":null,"seats_paid":null,)"
      R"("seat_value_cents":null})");
  EXPECT_EQ(
      fixture
          .call("lookup_builtin_payout_structure", R"({"site":"PokerStars","format":"MttRegular"})")
          .json,
      "null");
  for (std::string name : {"lookup_builtin_payout_structure", "lookup_payout_structure"}) {
    // buyinCents may be absent, null or an integer; all three forms answer the same structure with
    // 26 payout shares.
    for (std::string buyin : {"", R"(,"buyinCents":null)", R"(,"buyinCents":1500)"}) {
      Answer answer =
          fixture.call(name, R"({"site":"pokerstars","format":"MttRegular")" + buyin + "}");
      ASSERT_TRUE(answer.ok) << answer.error;
      EXPECT_NE(answer.json.find(R"("match_key":"ps-mtt-top15")"), std::string::npos);
      EXPECT_NE(answer.json.find(R"("payouts_pct":[0.22050716648291063,)"), std::string::npos);
      auto parsed = json::parse(answer.json);
      ASSERT_TRUE(parsed.ok());
      EXPECT_EQ(parsed->find("payouts_pct")->as_array().size(), 26u);
    }
    // buyinCents decodes as a signed 64-bit integer, so a fractional number is refused.
    EXPECT_EQ(fixture.call(name, R"({"site":"pokerstars","format":"MttRegular","buyinCents":15.5})")
                  .error,
              "invalid args `buyinCents` for command `" + name +
                  "`: invalid type: floating point `15.5`, expected i64");
    EXPECT_EQ(fixture.call(name, R"({"format":"MttRegular"})").error,
              "invalid args `site` for command `" + name + "`: command " + name +
                  " missing required key site");
    EXPECT_EQ(
        fixture.call(name, R"({"site":null,"format":"MttRegular"})").error,
        "invalid args `site` for command `" + name + "`: invalid type: null, expected a string");
  }
}

TEST(PayoutLookupCalls, AStoreFailureFallsBackToTheLibraryAndIsLogged) {
  testing::AppFixture fixture;
  log::Capture capture;
  // With the store failing, lookup_payout_structure logs a Warn naming site and format, then still
  // answers the built-in structure.
  Answer answer = call_without_database(fixture, "lookup_payout_structure",
                                        R"({"site":"winamax","format":"SpinAndGo"})");
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_NE(answer.json.find("wina-expresso-wta"), std::string::npos);
  EXPECT_TRUE(capture.contains(
      log::Level::Warn,
      "user payout structure lookup failed (winamax/SpinAndGo): Database not initialized"));
  // The seven-element array decodes as the input, so the store failure is what comes back, with
  // the store's own text.
  EXPECT_EQ(call_without_database(fixture, "save_user_tournament_structure",
                                  R"({"input":["s","MttRegular","d",[1],null,null,null]})")
                .error,
            "Database not initialized");
}

// Builds the object form of the save input with display_name "My"; only site, format and payouts
// vary.
std::string save_input(const std::string& format, const std::string& payouts,
                       const std::string& site = "winamax") {
  return R"({"input":{"site":")" + site + R"(","format":")" + format +
         R"(","display_name":"My","payouts_dollar":)" + payouts + "}}";
}

TEST(SaveStructureCalls, PrizesBecomeFractionsLargestFirst) {
  struct Case {
    std::string format;
    std::string payouts;
    std::string payouts_pct;  // or the error text
    bool ok = true;
  };
  // Amounts are sorted largest first and divided by their total: [200,500,300] totals 1000 and
  // gives [0.5,0.3,0.2]. Zero amounts are dropped, so [100,0,0] gives [1.0], and both [0,0] and
  // [-5,2] give an empty list. Satellite always stores an empty list, even for [1000]. An empty
  // list is allowed for Satellite, SpinAndGo and Custom but refused for the other three formats.
  const std::vector<Case> cases = {
      {"MttRegular", "[200,500,300]", "[0.5,0.3,0.2]"},
      {"MttRegular", "[100,0,0]", "[1.0]"},
      {"MttRegular", "[0,0]", "[]"},
      {"MttRegular", "[-5,2]", "[]"},
      {"Pko", "[50,30.5,19.5]", "[0.5,0.305,0.195]"},
      {"Satellite", "[1000]", "[]"},
      {"Satellite", "[]", "[]"},
      {"SpinAndGo", "[]", "[]"},
      {"Custom", "[]", "[]"},
      {"MttRegular", "[]", "payouts must be non-empty for non-Satellite formats", false},
      {"Knockout", "[]", "payouts must be non-empty for non-Satellite formats", false},
      {"Pko", "[]", "payouts must be non-empty for non-Satellite formats", false},
      {"", "[1]", "site and format must be non-empty", false},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty store, so saves under the same match key never meet.
    testing::AppFixture fixture;
    Answer answer = fixture.call("save_user_tournament_structure", save_input(c.format, c.payouts));
    ASSERT_EQ(answer.ok, c.ok) << c.format << c.payouts << answer.error;
    if (!c.ok) {
      EXPECT_EQ(answer.error, c.payouts_pct);
      continue;
    }
    EXPECT_NE(answer.json.find(R"("payouts_pct":)" + c.payouts_pct), std::string::npos)
        << answer.json;
    // A saved structure's match key is "user-", the site, "-" and the format.
    EXPECT_NE(answer.json.find(R"("match_key":"user-winamax-)" + c.format + "\""),
              std::string::npos);
  }
  testing::AppFixture fixture;
  // An empty site is refused with the same text as an empty format.
  EXPECT_EQ(
      fixture.call("save_user_tournament_structure", save_input("MttRegular", "[1]", "")).error,
      "site and format must be non-empty");
}

TEST(SaveStructureCalls, ASavedStructureIsWhatLaterLookupsAnswer) {
  testing::AppFixture fixture;
  // The positional form gives site, format, display name, amounts, bounty_initial_pct, seats_paid
  // and seat_value_cents, which the answer echoes in its named fields.
  Answer saved =
      fixture.call("save_user_tournament_structure",
                   R"({"input":["winamax","MttRegular","My",[200,500,300],0.25,null,1050]})");
  ASSERT_TRUE(saved.ok) << saved.error;
  const std::string expected =
      R"({"site":"winamax","match_key":"user-winamax-MttRegular","display_name":"My",)"
      R"("format":"MttRegular","buyin_cents":null,"max_players":null,)"
      R"("payouts_pct":[0.5,0.3,0.2],"bounty_initial_pct":0.25,"seats_paid":null,)"
      R"("seat_value_cents":1050})";
  EXPECT_EQ(saved.json, expected);
  // The user structure is answered even for a buyin of 99999 cents, so buyinCents does not filter
  // it out.
  EXPECT_EQ(fixture
                .call("lookup_payout_structure",
                      R"({"site":"winamax","format":"MttRegular","buyinCents":99999})")
                .json,
            expected);

  // Another process: a new connection to the same file.
  auto later = std::make_shared<persistence::Database>();
  ASSERT_TRUE(later->open(fixture.folder() / "veltraxin.db").ok());
  SharedState state = fixture.state;
  state.database = later;
  CommandTable table(state, fixture.app);
  std::promise<Answer> answered;
  auto answer = answered.get_future();
  invoke_or_reject(table, "lookup_payout_structure",
                   CallPayload{false, R"({"site":"winamax","format":"MttRegular"})"},
                   [&](Answer a) { answered.set_value(std::move(a)); });
  // A separate connection reads the same row, so the save reached the file and not only a cache of
  // this connection.
  EXPECT_EQ(answer.get().json, expected);

  // The built-in library itself stays as it was.
  EXPECT_NE(
      fixture.call("lookup_builtin_payout_structure", R"({"site":"winamax","format":"MttRegular"})")
          .json.find("wina-mtt-top18"),
      std::string::npos);
}

TEST(SaveStructureCalls, ASaveOverAStructureThatIsNotTheUsersFailsAndChangesNothing) {
  testing::AppFixture fixture;
  // A row written straight through SQL takes the user match key but carries source 'builtin'.
  ASSERT_TRUE(fixture.state.database
                  ->with_connection([](sqlite3* connection) -> Status {
                    int rc = sqlite3_exec(
                        connection,
                        "INSERT INTO tournament_structures (site, match_key, display_name, "
                        "format, payouts_json, source, created_at) VALUES ('winamax', "
                        "'user-winamax-MttRegular', 'Builtin', 'MttRegular', '[1.0]', 'builtin', "
                        "'t0')",
                        nullptr, nullptr, nullptr);
                    if (rc != SQLITE_OK) return make_error("insert failed");
                    return {};
                  })
                  .ok());
  // The save is refused rather than overwriting that row, and the text names site and match key.
  EXPECT_EQ(fixture.call("save_user_tournament_structure", save_input("MttRegular", "[3,1]")).error,
            "tournament structure winamax/user-winamax-MttRegular exists and is not a user "
            "structure; nothing saved");
  auto row =
      persistence::load_user_tournament_structure(*fixture.state.database, "winamax", "MttRegular");
  ASSERT_TRUE(row.ok());
  // load_user_tournament_structure answers only user rows, so the foreign row still reads as none.
  EXPECT_EQ(*row, std::nullopt);  // still the built-in row, and still not a user row
  EXPECT_NE(fixture.call("lookup_payout_structure", R"({"site":"winamax","format":"MttRegular"})")
                .json.find("wina-mtt-top18"),
            std::string::npos);
}

TEST(SaveStructureCalls, InputFormsAreCheckedBeforeAnythingIsStored) {
  testing::AppFixture fixture;
  const std::string prefix = "invalid args `input` for command `save_user_tournament_structure`: ";
  struct Case {
    std::string input;
    std::string error;
  };
  // The positional form needs exactly seven elements, seats_paid decodes as a 32-bit integer, and
  // display_name has no default.
  const std::vector<Case> cases = {
      {R"(["s","f","d",[1],null,null])",
       "invalid length 6, expected struct SaveUserStructureInput with 7 elements"},
      {R"({"site":"s","format":"f","display_name":"d","payouts_dollar":[1],"seats_paid":2.0})",
       "invalid type: floating point `2.0`, expected i32"},
      {R"({"site":"s","format":"f","payouts_dollar":[1]})", "missing field `display_name`"},
      {R"("s")", "invalid type: string \"s\", expected struct SaveUserStructureInput"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixture.call("save_user_tournament_structure", R"({"input":)" + c.input + "}").error,
              prefix + c.error);
  }
  // The other optional fields may be left out or sent as null, and a Satellite with no prizes is
  // saved and answered in full.
  EXPECT_EQ(fixture
                .call("save_user_tournament_structure",
                      R"({"input":{"site":"s","format":"Satellite","display_name":"d",)"
                      R"("payouts_dollar":[],"seats_paid":null}})")
                .json,
            R"({"site":"s","match_key":"user-s-Satellite","display_name":"d",)"
            R"("format":"Satellite","buyin_cents":null,"max_players":null,"payouts_pct":[],)"
            R"("bounty_initial_pct":null,"seats_paid":null,"seat_value_cents":null})");
}

TEST(MttMetricsCalls, AnswersTheMetricsOrTheBodysError) {
  testing::AppFixture fixture;
  const std::string nine = "[10000,10000,10000,10000,10000,10000,10000,10000,10000]";
  auto input = [&](std::string big_blind, std::string remaining, std::string outside,
                   std::string confidence) {
    return R"({"input":{"hero_stack":10000,"villain_stack":4000,"small_blind":100,)"
           R"("big_blind":)" +
           big_blind + R"(,"antes_total":225,"players_at_table":9,"players_remaining":)" +
           remaining + R"(,"avg_stack_outside":)" + outside + R"(,"avg_stack_confidence":")" +
           confidence + R"(","table_stacks":)" + nine + "}}";
  };
  EXPECT_EQ(fixture.call("compute_mtt_metrics", input("200", "9", "null", "unknown")).json,
            R"({"orbit_cost":525,"m_ratio":19.047619047619047,"effective_m":17.142857142857142,)"
            R"("q_ratio":1.0,"q_confidence":"confirmed","avg_stack_used":10000,)"
            R"("starting_pot":525,"spr":7.619047619047619,"spr_no_ante":13.333333333333334,)"
            R"("hero_stack_bb":50.0,"effective_stack_bb":20.0})");
  // With 100 remaining, 9 stacks of 10000 and 91 averaging 20000 give (90000 + 1820000)/100 =
  // 19100, and q_ratio is 10000/19100.
  Answer field = fixture.call("compute_mtt_metrics", input("200", "100", "20000", "inferred"));
  EXPECT_NE(field.json.find(R"("q_ratio":0.5235602094240838,"q_confidence":"inferred",)"
                            R"("avg_stack_used":19100,)"),
            std::string::npos)
      << field.json;
  // A zero big blind is refused by the computation, not by decoding, so the text has no "invalid
  // args" prefix.
  EXPECT_EQ(fixture.call("compute_mtt_metrics", input("0", "9", "null", "unknown")).error,
            "big_blind must be greater than zero");
  EXPECT_EQ(fixture.call("compute_mtt_metrics", input("200", "9", "null", "maybe")).error,
            "invalid args `input` for command `compute_mtt_metrics`: unknown variant `maybe`, "
            "expected one of `confirmed`, `inferred`, `stale`, `unknown`");
  // Positional input with the largest 64-bit small blind: adding the big blind to it overflows,
  // and the call answers that error.
  EXPECT_EQ(fixture
                .call("compute_mtt_metrics",
                      R"({"input":[1,1,18446744073709551615,1,0,9,9,null,"unknown",[]]})")
                .error,
            "blinds and antes exceed a 64-bit chip count");
}

}  // namespace
}  // namespace veltraxin::app

#include "hand_history/imported_hand.h"
#include "persistence/imported_hand_store.h"

namespace veltraxin::app {
namespace {

hand_history::ImportedHand tournament_hand(std::string id, std::string tournament_id,
                                           std::string date, std::string table,
                                           std::vector<std::pair<std::string, double>> stacks) {
  // Builds a minimal stored tournament hand; each name gets a players entry and a stacks entry in
  // the same order.
  hand_history::ImportedHand hand;
  hand.id = id;
  hand.room = hand_history::PokerRoom::PokerStars;
  hand.hand_id = "H" + id;
  hand.hero_name = "Hero";
  hand.game_type = hand_history::ImportedGameType::Tournament;
  hand.tournament_id = std::move(tournament_id);
  hand.date = *json::parse_rfc3339(date);
  hand.table_name = std::move(table);
  for (auto& [player, stack] : stacks) {
    hand.players.push_back({std::nullopt, player});
    hand.stacks.push_back({player, stack});
  }
  hand.parser_version = "test";
  return hand;
}

TEST(InferStateCalls, ReadsTheTournamentsHandsOfTheHalfHourBeforePlayedAt) {
  testing::AppFixture fixture;
  persistence::Database& db = *fixture.state.database;
  // playedAt carries a +01:00 offset, so in UTC it is 12:05. The window is the half hour before
  // that: hand 3 falls a minute before it, hand 4 a minute after, and hand 5 belongs to another
  // tournament.
  std::vector<hand_history::ImportedHand> hands = {
      tournament_hand("1", "T-1", "2026-03-01T12:04:00Z", "Final", {{"Hero", 5000}, {"A", 100}}),
      tournament_hand("2", "T-1", "2026-03-01T12:00:00Z", "Side",
                      {{"B", 2000}, {"C", 4000}, {"D", 3000}, {"E", 1000}}),
      tournament_hand("3", "T-1", "2026-03-01T11:34:00Z", "Old", {{"Z", 99999}}),
      tournament_hand("4", "T-1", "2026-03-01T12:06:00Z", "Later", {{"Y", 99999}}),
      tournament_hand("5", "T-2", "2026-03-01T12:01:00Z", "Else", {{"X", 99999}}),
  };
  hands[0].bounties = {{"B", 2.5}, {"A", 1.0}};
  for (const auto& hand : hands) ASSERT_TRUE(persistence::save_imported_hand(db, hand).ok());

  const std::string call =
      R"({"tournamentId":"T-1","heroName":"Hero","playedAt":"2026-03-01T13:05:00+01:00"})";
  // 2500 is the mean of the four stacks at the Side table. The bounties from hand 1 are listed
  // sorted by player name.
  EXPECT_EQ(fixture.call("infer_tournament_state", call).json,
            R"({"players_remaining":2,"players_remaining_confidence":"inferred",)"
            R"("avg_stack_outside_table":2500,"avg_stack_confidence":"stale",)"
            R"("bounties_observed":[{"player_name":"A","amount":1.0},)"
            R"({"player_name":"B","amount":2.5}]})");

  // With a fifth player seen at another table the average is inferred.
  ASSERT_TRUE(persistence::save_imported_hand(
                  db, tournament_hand("6", "T-1", "2026-03-01T11:59:00Z", "Third", {{"F", 500}}))
                  .ok());
  // The fifth player's 500 brings the mean to (10000 + 500)/5 = 2100.
  EXPECT_NE(fixture.call("infer_tournament_state", call)
                .json.find(R"("avg_stack_outside_table":2100,"avg_stack_confidence":"inferred")"),
            std::string::npos);

  // A playedAt that is no timestamp means now: every hand above is long past.
  EXPECT_EQ(fixture
                .call("infer_tournament_state",
                      R"({"tournamentId":"T-1","heroName":"Hero","playedAt":"yesterday"})")
                .json,
            R"({"players_remaining":null,"players_remaining_confidence":"unknown",)"
            R"("avg_stack_outside_table":null,"avg_stack_confidence":"unknown",)"
            R"("bounties_observed":[]})");
}

TEST(InferStateCalls, ArgumentsComeBeforeTheStoreAndStoreErrorsReachThePage) {
  testing::AppFixture fixture;
  // The missing playedAt is found while decoding, before the unopened store would fail.
  EXPECT_EQ(call_without_database(fixture, "infer_tournament_state",
                                  R"({"tournamentId":"T-1","heroName":"Hero"})")
                .error,
            "invalid args `playedAt` for command `infer_tournament_state`: command "
            "infer_tournament_state missing required key playedAt");
  // With every argument present the store is reached, and its error text reaches the page
  // unchanged.
  EXPECT_EQ(call_without_database(
                fixture, "infer_tournament_state",
                R"({"tournamentId":"T-1","heroName":"Hero","playedAt":"2026-03-01T12:00:00Z"})")
                .error,
            "Database not initialized");
}

}  // namespace
}  // namespace veltraxin::app
