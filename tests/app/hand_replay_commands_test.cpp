/*
 * Tests the hand-replay commands by calling them through the fixture against one PokerStars hand
 * that is parsed and saved before each test. Each request body is built around that hand's id.
 * Each check reads the Answer's ok flag, its json text or its error text. The tests cover fetching
 * a hand, its replay steps, turning a step into a solver spot, classification, solve links and a
 * tournament prize-pool lookup.
 */
#include <gtest/gtest.h>

#include <string>

#include "hand_history/pokerstars.h"
#include "persistence/imported_hand_store.h"
#include "persistence/tournament_store.h"
#include "support/app_fixture.h"
#include "support/pokerstars_hands.h"

namespace veltraxin::app {
namespace {

class HandReplayCalls : public ::testing::Test {
 protected:
  // Each TEST_F gets a fresh fixture, so every test starts with h1 as the only stored hand; a
  // failed parse or save stops the test here.
  void SetUp() override {
    auto hand = hand_history::parse_pokerstars_hand(testing::kHandH1);
    ASSERT_TRUE(hand.ok());
    h1 = *hand;
    ASSERT_TRUE(persistence::save_imported_hand(*fixture.state.database, h1).value());
  }

  Answer call(const std::string& name, const std::string& body) { return fixture.call(name, body); }
  // `rest` must begin with a comma, e.g. with_h1(",\"stepIndex\":5") yields
  // {"id":"<h1.id>","stepIndex":5}.
  std::string with_h1(const std::string& rest = "") {
    return "{\"id\":\"" + h1.id + "\"" + rest + "}";
  }

  testing::AppFixture fixture;
  hand_history::ImportedHand h1;
};

TEST_F(HandReplayCalls, hand_replay_and_spot_answers) {
  Answer hand = call("get_imported_hand", with_h1());
  ASSERT_TRUE(hand.ok) << hand.error;
  EXPECT_EQ(hand.json, hand_history::write_imported_hand_json(h1));

  Answer replay = call("get_imported_hand_replay", with_h1());
  ASSERT_TRUE(replay.ok) << replay.error;
  EXPECT_NE(replay.json.find("\"initial_pot\":0.03"), std::string::npos);
  // The replay of h1 ends at step 12, which is why step 13 is refused further down.
  EXPECT_NE(replay.json.find("{\"index\":12,"), std::string::npos);
  EXPECT_EQ(replay.json.find("{\"index\":13,"), std::string::npos);

  Answer spot = call("prepare_imported_hand_spot", with_h1(",\"stepIndex\":5"));
  ASSERT_TRUE(spot.ok) << spot.error;
  // rfind(prefix, 0) == 0 is a starts-with check, so only the fixed head of the spot JSON is
  // compared.
  EXPECT_EQ(spot.json.rfind("{\"imported_hand_id\":\"" + h1.id +
                                "\",\"step_index\":5,\"acting_player_name\":\"Hero\","
                                "\"acting_player_position\":\"BTN\",\"opponent_player_name\":"
                                "\"Villain\",\"opponent_player_position\":\"BB\",\"spot\":{",
                            0),
            0u)
      << spot.json;
  EXPECT_NE(spot.json.find("\"stack_effective\":194,\"pot_initial\":12"), std::string::npos);

  // By step 12 only one player is still active, so the spot is refused instead of built.
  Answer folded = call("prepare_imported_hand_spot", with_h1(",\"stepIndex\":12"));
  EXPECT_FALSE(folded.ok);
  EXPECT_EQ(folded.error,
            "Veltraxin hand-to-spot is currently limited to heads-up decision nodes; found 1 "
            "active players (derived from action history)");
  EXPECT_EQ(call("prepare_imported_hand_spot", with_h1(",\"stepIndex\":13")).error,
            "Replay step 13 does not exist");

  // An unknown id is not an error for these reads: the call succeeds and answers JSON null.
  for (const char* name : {"get_imported_hand", "get_imported_hand_replay"}) {
    Answer missing = call(name, "{\"id\":\"nope\"}");
    ASSERT_TRUE(missing.ok) << missing.error;
    EXPECT_EQ(missing.json, "null");
  }
  EXPECT_EQ(call("prepare_imported_hand_spot", "{\"id\":\"nope\",\"stepIndex\":0}").json, "null");
  // A negative or fractional step is rejected while the arguments are decoded, before any hand is
  // looked up.
  for (const char* step : {"-1", "1.5"}) {
    Answer refused =
        call("prepare_imported_hand_spot", with_h1(",\"stepIndex\":" + std::string(step)));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error.rfind(
                  "invalid args `stepIndex` for command `prepare_imported_hand_spot`: ", 0),
              0u)
        << refused.error;
  }
}

TEST_F(HandReplayCalls, classification_lists_the_comparable_hand) {
  Answer classified = call("classify_analyzable_hands", "{}");
  ASSERT_TRUE(classified.ok) << classified.error;
  EXPECT_EQ(classified.json, "{\"comparator\":[\"" + h1.id + "\"],\"icm\":[]}");
}

TEST_F(HandReplayCalls, a_repeated_link_answers_the_stored_one) {
  const std::string body =
      "{\"importedHandId\":\"" + h1.id + "\",\"stepIndex\":5,\"solveId\":\"solve-1\"";
  // Leaving libraryRecordId out stores it as null, the same as passing null explicitly on the
  // repeated call below.
  Answer first = call("link_imported_hand_solve", body + "}");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_NE(first.json.find("\"library_record_id\":null"), std::string::npos);
  Answer again = call("link_imported_hand_solve", body + ",\"libraryRecordId\":null}");
  ASSERT_TRUE(again.ok) << again.error;
  // Linking the same hand, step and solve again returns the stored link byte for byte.
  EXPECT_EQ(again.json, first.json);

  Answer other = call("link_imported_hand_solve", "{\"importedHandId\":\"" + h1.id +
                                                      "\",\"stepIndex\":9,\"solveId\":\"solve-2\","
                                                      "\"libraryRecordId\":\"rec-9\"}");
  ASSERT_TRUE(other.ok) << other.error;
  EXPECT_NE(other.json.find("\"library_record_id\":\"rec-9\""), std::string::npos);

  Answer listed = call("list_imported_hand_solve_links", "{\"importedHandId\":\"" + h1.id + "\"}");
  ASSERT_TRUE(listed.ok) << listed.error;
  EXPECT_NE(listed.json.find(first.json), std::string::npos);
  EXPECT_NE(listed.json.find(other.json), std::string::npos);
  // The list's size equals both links plus the two brackets and one comma, so it holds exactly
  // these two links.
  EXPECT_EQ(listed.json.size(), first.json.size() + other.json.size() + 3);  // "[" "," "]"

  // Unlike the reads above, linking to an unknown hand is a failure, not a null answer.
  EXPECT_FALSE(call("link_imported_hand_solve",
                    "{\"importedHandId\":\"nope\",\"stepIndex\":0,\"solveId\":\"s\"}")
                   .ok);
}

TEST_F(HandReplayCalls, prize_pool_by_lobby) {
  // The currency bytes are stored as given and come back unescaped in the JSON.
  ASSERT_TRUE(persistence::upsert_prize_pool(*fixture.state.database, "123456", 100000,
                                             std::string("\xE2\x82\xAC"))
                  .ok());
  Answer pool = call("get_tournament_prize_pool", "{\"lobbyId\":\"123456\"}");
  ASSERT_TRUE(pool.ok) << pool.error;
  EXPECT_EQ(pool.json, "{\"prize_pool_cents\":100000,\"currency\":\"\xE2\x82\xAC\"}");
  EXPECT_EQ(call("get_tournament_prize_pool", "{\"lobbyId\":\"999\"}").json, "null");
}

}  // namespace
}  // namespace veltraxin::app
